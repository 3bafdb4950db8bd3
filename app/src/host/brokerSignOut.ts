// Sign-out in a browser tab: the broker ends the session (204), then the
// page starts over at the site's root.
export const BROKER_SIGN_OUT_PATH = "/__broker/sign-out";

export async function brokerSignOut(win: Window = window, fetchFn: typeof fetch = fetch.bind(win)): Promise<void> {
  let status: number;
  try {
    const res = await fetchFn(BROKER_SIGN_OUT_PATH, { method: "POST", credentials: "same-origin", cache: "no-store" });
    status = res.status;
  } catch {
    throw new Error("account_sign_out_browser_failed");
  }
  if (status !== 204) throw new Error(`account_sign_out_browser_${status}`);
  win.location.replace("/");
}
