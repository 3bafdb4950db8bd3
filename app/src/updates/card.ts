// The update card, derived from the last update status on every change.
import { TEXT } from "../text/text";
import type { UpdateStatus } from "../ipc/contracts/update";

export type UpdateCard = {
  state: "ready" | "downloading" | "failed";
  title: string;
  sub: string;
  action: "install" | "relaunch" | "retry";
  offerInstaller: boolean;
};

export type PressMode = "browser" | "installer";

const UNREACHABLE = /^update_manifest_fetch_failed\.(connect_(timeout|failed)(\.[a-z0-9_]+)?|timeout)$/;

export function isUnreachableCheckCode(code: string | null): boolean {
  return code !== null && UNREACHABLE.test(code);
}

export const UPDATE_RECHECK_SPACING_MS = 3_600_000;
export const UPDATE_RECHECK_AFTER_UNREACHABLE_MS = 60_000;
export const UPDATE_REQUIREMENT_RECHECK_SPACING_MS = 600_000;

export function recheckSpacing(status: UpdateStatus | null): number {
  return status?.phase === "failed" && isUnreachableCheckCode(status.errorCode)
    ? UPDATE_RECHECK_AFTER_UNREACHABLE_MS
    : UPDATE_RECHECK_SPACING_MS;
}

// Update sizes: decimal units, one decimal for GB.
export function formatUpdateSize(bytes: number): string {
  const b = Math.max(0, bytes);
  if (b >= 1e9) return `${(b / 1e9).toFixed(1)} GB`;
  if (b >= 1e6) return `${Math.round(b / 1e6)} MB`;
  return `${Math.round(b / 1e3)} KB`;
}

// The shortfall in GB written "<whole>.<tenth>" (at least 0.1) and the drive.
export function spaceShortfall(code: string): { gb: string | null; drive: string | null } {
  let tenths: number | null = null;
  const gib = /needs_(\d+)_(\d)gib_has_(\d+)_(\d)gib/.exec(code);
  const mb = /need_(\d+)mb_have_(\d+)mb/.exec(code);
  if (gib) tenths = 10 * Number(gib[1]) + Number(gib[2]) - (10 * Number(gib[3]) + Number(gib[4]));
  else if (mb) tenths = Math.ceil((10 * (Number(mb[1]) - Number(mb[2]))) / 1024);
  const drive = /_on_([A-Za-z])(?![A-Za-z0-9])/.exec(code);
  const gb = tenths === null ? null : (() => {
    const t = Math.max(1, tenths);
    return `${Math.floor(t / 10)}.${t % 10}`;
  })();
  return { gb, drive: drive ? drive[1].toUpperCase() : null };
}

function category(code: string): "unknown" | "check" | "space" | "download" | "install" {
  if (code === "") return "unknown";
  if (code.startsWith("update_manifest") || code.startsWith("update_authority")) return "check";
  if (code.startsWith("update_insufficient_space")) return "space";
  if (["update_package", "update_candidate", "download"].some((p) => code.startsWith(p))) return "download";
  if (["update_install", "update_helper", "update_process_drain", "windows_update"].some((p) => code.startsWith(p))) return "install";
  return "unknown";
}

const PATCH = /^update_patch_([a-z0-9_]+)\.(.+)$/;

export function deriveUpdateCard(status: UpdateStatus | null, mode: PressMode): UpdateCard | null {
  const t = TEXT.updateCard;
  if (!status) return null;
  if (status.restartRequired)
    return { state: "ready", title: t.relaunch, sub: status.targetVersion ? t.version(status.targetVersion) : "", action: "relaunch", offerInstaller: false };
  const percent = () => `${Math.min(100, Math.max(0, Math.round(status.preparingPercent ?? 0)))}%`;
  const dl = (title: string, sub = "") => ({ state: "downloading" as const, title, sub, action: "install" as const, offerInstaller: false });
  switch (status.phase) {
    case "preparing":
      if (status.preparingStage === "downloading")
        return dl(t.downloading, [percent(), ...(status.downloadAttempts > 1 ? [t.attempt(status.downloadAttempts)] : [])].join(" · "));
      if (status.preparingStage === "extracting") return dl(t.unpacking, percent());
      if (status.preparingStage === "verifying") return dl(t.verifying);
      return dl(t.preparing);
    case "prepared":
    case "installing":
      return dl(t.installing);
    case "restarting":
      return dl(t.restarting);
    case "available": {
      const patch = status.errorCode ? PATCH.exec(status.errorCode) : null;
      const held = (status.heldBy ?? "").split(",")[0].trim();
      if (held !== "")
        return { state: "failed", title: t.couldntInstall, sub: t.closeProgram(held), action: "retry", offerInstaller: patch !== null };
      if (patch) return { state: "failed", title: t.couldntInstall, sub: t.patchFailed(patch[1], patch[2]), action: "retry", offerInstaller: true };
      const title = status.targetVersion ? t.updateTo(status.targetVersion) : t.updateZembrook;
      let sub: string;
      if (mode === "browser") sub = t.opensInBrowser;
      else if (status.downloadBytes === null || status.downloadBytes < 0) sub = t.restartsAndReopens;
      else if (status.downloadBytes === 0) sub = t.readyToInstall;
      else sub = t.sizedDownload(formatUpdateSize(status.downloadBytes));
      return { state: "ready", title, sub, action: "install", offerInstaller: false };
    }
    case "failed": {
      const code = status.errorCode ?? "";
      const failed = (title: string, sub: string, offerInstaller: boolean): UpdateCard => ({ state: "failed", title, sub, action: "retry", offerInstaller });
      switch (category(code)) {
        case "check":
          return isUnreachableCheckCode(code) ? failed(t.noConnection, t.checkConnection, false) : failed(t.checkFailed, t.serverError, false);
        case "space": {
          const s = spaceShortfall(code);
          const sub = s.gb === null ? t.freeUp : s.drive ? t.freeOnDrive(s.gb, s.drive) : t.free(s.gb);
          return failed(t.noSpace, sub, true);
        }
        case "download":
          return failed(t.couldntDownload, status.downloadAttempts > 1 ? t.tryAgainAttempts(status.downloadAttempts) : t.tryAgain, true);
        case "install":
          return failed(t.couldntInstall, t.tryOrInstaller, true);
        default:
          return failed(t.couldntFinish, t.tryOrInstaller, true);
      }
    }
    default:
      return null;
  }
}

// Download rate of the required update: samples {time, bytes}.
export type RateSample = { time: number; bytes: number };
export const DOWNLOAD_RATE_WINDOW_MS = 10_000;

export function addRateSample(samples: RateSample[], s: RateSample): RateSample[] {
  const last = samples[samples.length - 1];
  const list = last && s.bytes < last.bytes ? [s] : [...samples, s];
  return list.filter((x) => s.time - x.time <= DOWNLOAD_RATE_WINDOW_MS);
}

export function secondsLeft(samples: RateSample[], total: number): number | null {
  if (samples.length < 2) return null;
  const a = samples[0];
  const b = samples[samples.length - 1];
  if (b.time - a.time < 2000 || b.bytes <= a.bytes) return null;
  return (total - b.bytes) / ((b.bytes - a.bytes) / (b.time - a.time)) / 1000;
}

export function timeLeftText(seconds: number): string {
  const r = TEXT.updateRequired;
  if (seconds < 60) return r.lessThanMinute;
  const m = Math.round(seconds / 60);
  if (m < 60) return r.minutesLeft(m);
  return r.hoursLeft(Math.round(m / 60));
}
