// --vvh and --keyboard-inset-bottom follow the visual viewport, measured again
// a few times after each change because on-screen keyboards settle late.
const REMEASURE_MS = [60, 180, 360];

export function measureViewport(win: Window = window): { vvh: number; inset: number } {
  const vv = win.visualViewport;
  const height = vv ? vv.height : win.innerHeight;
  const top = vv ? vv.offsetTop : 0;
  return { vvh: height, inset: Math.max(0, win.innerHeight - height - top) };
}

export function installViewportVariables(win: Window = window): () => void {
  const root = win.document.documentElement;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const write = () => {
    const { vvh, inset } = measureViewport(win);
    root.style.setProperty("--vvh", `${vvh}px`);
    root.style.setProperty("--keyboard-inset-bottom", `${inset}px`);
  };
  const schedule = () => {
    win.requestAnimationFrame(write);
    for (const ms of REMEASURE_MS) {
      const t = setTimeout(() => {
        timers.delete(t);
        write();
      }, ms);
      timers.add(t);
    }
  };
  write();
  const windowEvents = ["resize", "orientationchange", "focusout", "blur"];
  for (const name of windowEvents) win.addEventListener(name, schedule);
  win.visualViewport?.addEventListener("resize", schedule);
  win.visualViewport?.addEventListener("scroll", schedule);
  return () => {
    for (const name of windowEvents) win.removeEventListener(name, schedule);
    win.visualViewport?.removeEventListener("resize", schedule);
    win.visualViewport?.removeEventListener("scroll", schedule);
    timers.forEach(clearTimeout);
  };
}
