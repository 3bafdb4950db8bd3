import { useEffect, useState } from "react";
import { useCommand } from "./ipc/hooks";
import { choosePreference, currentPreference, THEME_EVENT, type ThemePreference } from "./host/theme";

const PREFERENCES: ThemePreference[] = ["light", "dark", "system"];

function useThemePreference(): ThemePreference {
  const [preference, setPreference] = useState<ThemePreference>(() => currentPreference());
  useEffect(() => {
    const on = (e: Event) => setPreference((e as CustomEvent).detail as ThemePreference);
    window.addEventListener(THEME_EVENT, on);
    return () => window.removeEventListener(THEME_EVENT, on);
  }, []);
  return preference;
}

export function App() {
  const preference = useThemePreference();
  const answer = useCommand("plugin:app|version");
  const version = answer.status === "answered" && typeof answer.answer === "string" ? answer.answer : null;
  useEffect(() => {
    document.documentElement.setAttribute("data-zembrook-vnext", "");
  }, []);
  return (
    <div className="zb-app">
      <header className="zb-titlebar">
        <img src="/logo/zembrook-brandmark-80.png" alt="" />
        <strong>Zembrook</strong>
      </header>
      <main className="zb-home">
        <div className="zb-card">
          <img src="/logo/zembrook-brandmark.png" alt="Zembrook" />
          <h1>Zembrook</h1>
          <p data-zb-version>{version ? `Version ${version}` : "\u00a0"}</p>
          <div className="zb-theme-set" role="group" aria-label="Theme">
            {PREFERENCES.map((p) => (
              <button key={p} type="button" data-zb-theme-set={p} aria-pressed={p === preference} onClick={() => choosePreference(p)}>
                {p[0].toUpperCase() + p.slice(1)}
              </button>
            ))}
          </div>
        </div>
      </main>
    </div>
  );
}
