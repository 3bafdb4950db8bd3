// Builds made outside the release (VITE_ZEMBROOK_UNOFFICIAL_BUILD=1 when the
// page is built; off in the shipped build) ask for no update checks, send
// no usage events and offer no "Check for updates"; their version reads
// "<version> (unofficial build)".
import { TEXT } from "../text/text";

export const UNOFFICIAL_BUILD: boolean = import.meta.env.VITE_ZEMBROOK_UNOFFICIAL_BUILD === "1";

export function buildVersion(version: string, unofficial: boolean = UNOFFICIAL_BUILD): string {
  return unofficial ? TEXT.updateCard.unofficialVersion(version) : version;
}

// What an unofficial build's event send fails with: nothing left the page.
export class UnofficialBuildError extends Error {
  constructor() {
    super("unofficial_build:this build sends no events");
    this.name = "UnofficialBuildError";
  }
}
