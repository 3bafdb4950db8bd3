import { createRoot } from "react-dom/client";
import { DesktopLocalApp } from "./shell/DesktopLocalApp";
import { Connecting } from "./shell/Connecting";
import { askBrowserHost, defaultBrowserHostDeps } from "./boot";
import { installHostChrome } from "./host/chrome";
import { applyEditorPageMessage } from "./host/editorChannel";
import { listen } from "./ipc/core";
import { EDITOR_PAGE_MESSAGE_EVENT } from "./ipc/events";
import { mayBeBrowserSession } from "./host/host";
import { installHostPalette } from "./host/palette";
import { startBrowserSession } from "./host/browserSession";
import { startOpenedLinks } from "./host/browserOpened";
import { CHAT_PAGE_READERS, PAGE_READERS, PROJECT_EVENT_READERS, PROJECT_PAGE_READERS, readChatRecord } from "./ipc/contracts/probe";
import { installTheme } from "./host/theme";
import { installViewportVariables } from "./host/viewport";
import { listenForOpenPath } from "./markdown/openInEditor";
import "./styles.css";

installTheme(window);
// The answer readers, for the window tests' probe of the real program.
window.__ZEMBROOK_PAGE_READERS__ = PAGE_READERS;
window.__ZEMBROOK_CHAT_READERS__ = { reads: CHAT_PAGE_READERS, chat: readChatRecord };
window.__ZEMBROOK_PROJECT_READERS__ = { reads: PROJECT_PAGE_READERS, events: PROJECT_EVENT_READERS };
installHostPalette(window);
installViewportVariables(window);
// The editor asking the page to open a project file.
listenForOpenPath(window);

const chromeStop = installHostChrome(window, { browserTab: mayBeBrowserSession(window) });

const root = createRoot(document.getElementById("root")!);
// A page that may be a browser tab waits for the program's answer in view.
if (mayBeBrowserSession(window)) root.render(<Connecting startedAt={performance.now()} />);
void askBrowserHost(defaultBrowserHostDeps()).then((browser) => {
  if (!browser && mayBeBrowserSession(window)) {
    // Not a browser after all: keys and buttons behave as in the app.
    chromeStop();
    installHostChrome(window, { browserTab: false });
  }
  if (browser) {
    startBrowserSession();
    startOpenedLinks();
  }
  root.render(<DesktopLocalApp browserTab={browser} />);
  if (!browser) {
    // The editor's page messages reach a page outside the editor as an event.
    void listen(EDITOR_PAGE_MESSAGE_EVENT, (payload) => {
      if (payload && typeof payload === "object") applyEditorPageMessage((payload as { message?: unknown }).message);
    });
  }
});
