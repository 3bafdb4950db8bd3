// "Report on Discord": the copy of a failure (or of the version alone) goes
// to the clipboard, then the support page opens. Used by the toasts and by
// the chat's cards.
import { TEXT } from "../text/text";
import { errorText } from "../ipc/errors";
import type { LocalSync } from "../ipc/localSync";
import type { DesktopLocalController } from "./controller";
import { reportCopy, type Platform } from "./reportCopy";

export function platformOf(): Platform {
  const ua = navigator.userAgent.toLowerCase();
  if (ua.includes("windows")) return "windows";
  if (ua.includes("mac")) return "mac";
  if (ua.includes("linux")) return "linux";
  return "unknown";
}

export function reportOnDiscord(controller: Pick<DesktopLocalController, "showInfo" | "pushToast">, sync: Pick<LocalSync, "invoke">, version: string | null, failure: { title: string; detail: string; reference: string | null } | null): void {
  const text = reportCopy(version, platformOf(), { title: failure?.title ?? "", detail: failure?.detail ?? "", reference: failure?.reference ?? null });
  void navigator.clipboard
    ?.writeText(text.replace(/\n+$/, ""))
    .then(() => controller.showInfo(TEXT.failure.reportCopied), () => {})
    .finally(() => {
      sync.invoke("open_account_page", { page: "support" }).catch((e: unknown) =>
        controller.pushToast({ kind: "error", title: TEXT.failure.failed(TEXT.failure.openingPage), message: errorText(e), reference: null, sticky: true }),
      );
    });
}
