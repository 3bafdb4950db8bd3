// Which code editor is in effect, for the rows that open one: read when a
// row first needs it and again whenever the window gains focus (the user
// may have set one meanwhile).
import { useEffect, useState } from "react";
import type { LocalSync } from "../../ipc/localSync";
import { readDeveloperToolsStatus } from "../../ipc/contracts/settings";
import { codeEditorRow, type EditorStatus } from "./bar";

export function useCodeEditorRow(sync: LocalSync, enabled: boolean): ReturnType<typeof codeEditorRow> {
  const [status, setStatus] = useState<EditorStatus>({ kind: "reading" });
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const read = () =>
      void sync.invoke("developer_tools_status").then(
        (v) => {
          const s = readDeveloperToolsStatus(v);
          if (live) setStatus(s ? { kind: "known", effective: s.effective } : { kind: "unknown" });
        },
        () => live && setStatus({ kind: "unknown" }),
      );
    read();
    window.addEventListener("focus", read);
    return () => {
      live = false;
      window.removeEventListener("focus", read);
    };
  }, [sync, enabled]);
  return codeEditorRow(status);
}
