// @vitest-environment node
import { describe, expect, test, vi } from "vitest";
import { brokerSignOut } from "./brokerSignOut";

function tab() {
  const replace = vi.fn();
  return { win: { location: { replace } } as unknown as Window, replace };
}

describe("browser-tab sign-out", () => {
  test("a 204 starts the page over at the root", async () => {
    const { win, replace } = tab();
    const fetchFn = vi.fn(async () => new Response(null, { status: 204 }));
    await brokerSignOut(win, fetchFn);
    expect(fetchFn).toHaveBeenCalledWith("/__broker/sign-out", { method: "POST", credentials: "same-origin", cache: "no-store" });
    expect(replace).toHaveBeenCalledWith("/");
  });

  test.each([
    [async () => new Response("{}", { status: 200 }), "account_sign_out_browser_200"],
    [async () => new Response("no", { status: 503 }), "account_sign_out_browser_503"],
    [async () => Promise.reject(new TypeError("Failed to fetch")), "account_sign_out_browser_failed"],
  ])("anything else fails and stays on the page (%#)", async (answer, code) => {
    const { win, replace } = tab();
    await expect(brokerSignOut(win, answer)).rejects.toThrow(code);
    expect(replace).not.toHaveBeenCalled();
  });
});
