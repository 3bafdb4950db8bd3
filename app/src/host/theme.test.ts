import { beforeEach, describe, expect, it, vi } from "vitest";
import { applyPreference, choosePreference, currentPreference, installTheme, THEME_KEY } from "./theme";

function systemDark(dark: boolean) {
  window.matchMedia = vi.fn().mockReturnValue({ matches: dark, addEventListener() {}, removeEventListener() {} });
}

describe("theme", () => {
  beforeEach(() => {
    localStorage.clear();
    const root = document.documentElement;
    root.className = "dark";
    root.removeAttribute("data-zb-theme");
    root.setAttribute("data-zembrook-theme-default", "dark");
    delete window.__ZEMBROOK_HOST_THEME__;
    systemDark(false);
  });

  const cases: Array<{ stored: string | null; system: boolean; pref: string; dark: boolean }> = [
    { stored: null, system: false, pref: "dark", dark: true },
    { stored: "light", system: true, pref: "light", dark: false },
    { stored: "system", system: true, pref: "system", dark: true },
    { stored: "system", system: false, pref: "system", dark: false },
    { stored: "blue", system: false, pref: "dark", dark: true },
  ];
  it.each(cases)("stored $stored with system dark $system", ({ stored, system, pref, dark }) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    systemDark(system);
    installTheme(window);
    expect(currentPreference()).toBe(pref);
    expect(document.documentElement.classList.contains("dark")).toBe(dark);
  });

  it("lets the editor's theme win over a stored preference", () => {
    localStorage.setItem(THEME_KEY, "light");
    window.__ZEMBROOK_HOST_THEME__ = { dark: true, colors: {} };
    installTheme(window);
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it("stores a choice, marks the theme buttons and tells other readers", () => {
    document.body.innerHTML = '<button data-zb-theme-set="light"></button><button data-zb-theme-set="dark"></button>';
    installTheme(window);
    const seen: unknown[] = [];
    window.addEventListener("zembrook:theme", (e) => seen.push((e as CustomEvent).detail));
    choosePreference("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(seen).toEqual(["light"]);
    expect(document.documentElement.getAttribute("data-zb-theme")).toBe("light");
    const [light, dark] = document.querySelectorAll("button");
    expect(light.getAttribute("aria-pressed")).toBe("true");
    expect(dark.getAttribute("aria-pressed")).toBe("false");
  });

  it("still applies when storage throws", () => {
    const spy = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("private mode");
    });
    expect(currentPreference()).toBe("dark");
    expect(applyPreference(currentPreference())).toBe(true);
    spy.mockRestore();
  });
});
