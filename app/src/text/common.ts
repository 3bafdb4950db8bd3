// The words every dialog uses.
export const common = {
  cancel: "Cancel",
  close: "Close",
  ok: "OK",
  back: "Back",
  copied: "Copied",
  copy: "Copy",
  tryAgain: "Try again",
  chooseFirst: "Choose an option first.",
} as const;
