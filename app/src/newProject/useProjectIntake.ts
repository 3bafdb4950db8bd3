// The open flow of Home for the shell: one ProjectIntake per page, its card
// as state, and the picks that start an attempt. The folder picker starts
// where the last pick (folder or import) was made.
import { useEffect, useState } from "react";
import type { LocalSync } from "../ipc/localSync";
import type { DesktopLocalController } from "../shell/controller";
import { isRecord } from "../ipc/contracts/read";
import { normalizeChat } from "../ipc/contracts/snapshot";
import { readPickedPath } from "../ipc/contracts/settings";
import { TEXT } from "../text/text";
import { baseName } from "./intake";
import { ProjectIntake } from "./openFlow";
import { lastOpenLocation, rememberOpenLocation } from "./openLocation";
import type { Intake } from "./IntakeCard";

export function useProjectIntake(sync: LocalSync, controller: DesktopLocalController, openChat: (sessionId: string) => void) {
  const [view, setView] = useState<Intake | null>(null);
  const [intake] = useState(
    () =>
      new ProjectIntake({
        invoke: (command, args) => sync.invoke(command as never, args as never),
        bind: async (folderPath) => {
          const answer = await sync.invoke("bind_project_chat", { title: baseName(folderPath), folderPath });
          const chat = normalizeChat(isRecord(answer) && isRecord(answer.chat) ? answer.chat : answer);
          await controller.readChats().catch(() => {});
          return `local:${chat.id}`;
        },
        adopt: async (chat) => {
          await controller.readChats().catch(() => {});
          return `local:${chat.id}`;
        },
        info: (message) => controller.showInfo(message),
        report: (eventName, metadata) => void controller.reportEvent(eventName, metadata),
        onChange: setView,
      }),
  );
  // The latest chat opener, read when an attempt ends.
  useEffect(() => {
    intake.setOpener(openChat);
  });
  useEffect(() => () => intake.dispose(), [intake]);
  const pickFolder = () => {
    sync.invoke("pick_folder", { title: TEXT.newProject.pickProjectTitle, defaultPath: lastOpenLocation(), canCreateDirectories: false }).then(
      (answer) => {
        const folder = readPickedPath(answer);
        if (folder === null) return;
        rememberOpenLocation(folder);
        void intake.openFolderAsking(folder);
      },
      (e: unknown) => {
        void controller.reportEvent("desktop.project_open_failed", { step: "pick" });
        controller.showFailure(TEXT.home.openProject, e);
      },
    );
  };
  const pickFile = () => {
    sync.invoke("pick_file", { title: TEXT.newProject.importFileTitle, filters: [[TEXT.newProject.importFilter, ["godot", "zip"]]] }).then(
      (answer) => {
        const path = readPickedPath(answer);
        if (path === null) return;
        rememberOpenLocation(path);
        void intake.openPath(path);
      },
      (e: unknown) => {
        void controller.reportEvent("desktop.project_open_failed", { step: "pick" });
        controller.showFailure(TEXT.home.openProject, e);
      },
    );
  };
  return { view, intake, pickFolder, pickFile };
}

// Marks where the intake card shows; mounted with Home.
export function IntakePlace({ intake }: { intake: ProjectIntake }) {
  useEffect(() => intake.attachPlace(), [intake]);
  return null;
}
