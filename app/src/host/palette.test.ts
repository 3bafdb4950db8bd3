import { describe, expect, it } from "vitest";
import { applyHostPalette, computeHostPalette, contrast, hslTriplet, parseColor } from "./palette";

const colors = { base_color: "#202531", font_color: "#e0e0e0", accent_color: "#70bafa" };

describe("host palette", () => {
  it("parses colour texts strictly", () => {
    expect(parseColor(" #ff0000 ")).toEqual([1, 0, 0]);
    expect(parseColor("00ff00cc")).toEqual([0, 1, 0]);
    for (const bad of ["#fff", "ff00", "red", 12, "#ff00000", null]) expect(parseColor(bad)).toBeNull();
  });

  it("writes HSL triplets rounded to three decimals", () => {
    expect(hslTriplet([20 / 255, 20 / 255, 20 / 255])).toBe("0 0% 7.843%");
    expect(hslTriplet([1, 0, 0])).toBe("0 100% 50%");
  });

  it("ignores a host theme without a boolean dark or without colours", () => {
    expect(computeHostPalette({ dark: "yes", colors })).toBeNull();
    expect(computeHostPalette({ dark: true })).toBeNull();
    expect(computeHostPalette(null)).toBeNull();
  });

  it("defaults the accent to the text and the state colours to the accent", () => {
    const p = computeHostPalette({ dark: true, colors: { base_color: "202531", font_color: "e0e0e0" } })!;
    expect(p.tokens.accent).toBe(p.tokens.text);
    expect(p.tokens.success).toBe(p.tokens.accent);
    const q = computeHostPalette({ dark: true, colors })!;
    expect(q.tokens.success).toBe(q.tokens.accent);
    expect(q.tokens.danger).toBe(q.tokens.accent);
  });

  it("keeps the orange readable, else falls back to the theme's text", () => {
    const p = computeHostPalette({ dark: true, colors })!;
    expect(p.tokens.orange).toBeDefined();
    // A mid-grey base where no step reaches contrast 4.8: the text colour wins.
    const grey = computeHostPalette({ dark: false, colors: { base_color: "#777777", font_color: "#888888" } })!;
    expect(grey.tokens.orange).toBe(grey.tokens.text);
    expect(contrast([1, 1, 1], [0, 0, 0])).toBeCloseTo(21);
  });

  it("clamps the corner radius and removes it when missing", () => {
    const root = document.createElement("html");
    applyHostPalette(root, computeHostPalette({ dark: true, colors, cornerRadius: 20 }));
    expect(root.style.getPropertyValue("--zb-godot-radius")).toBe("12px");
    expect(root.getAttribute("data-zb-host")).toBe("godot");
    expect(root.getAttribute("data-zb-host-theme")).toBe("dark");
    applyHostPalette(root, computeHostPalette({ dark: false, colors }));
    expect(root.style.getPropertyValue("--zb-godot-radius")).toBe("");
    expect(root.hasAttribute("data-zb-host-radius")).toBe(false);
    expect(root.getAttribute("data-zb-host-theme")).toBe("light");
  });

  it("writes script-editor colours as given and drops the rest", () => {
    const p = computeHostPalette({
      dark: true,
      colors,
      code: { keyword_color: "ff7085ff", "gdscript/annotation_color": "#ffb373", string_color: "nope" },
    })!;
    expect(p.code).toEqual({ keyword: "#ff7085ff", annotation: "#ffb373" });
  });
});
