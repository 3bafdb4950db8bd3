// The page's one gateway to the program's commands. Screens add their
// wrappers here; each checks its result's shape before passing it on.
import { hasShellIpc, invoke as hostInvoke, type Invoke } from "./core";
import { CommandError, contractInvalid, NOT_IN_APP } from "./errors";
import { BridgeLinkWatch } from "./linkWatch";
import { mayBeBrowserSession } from "../host/host";
import { answerLinksInPage } from "../host/browserLinks";

export type LocalSyncOptions = {
  invoke?: Invoke;
  now?: () => number;
  wait?: (ms: number) => Promise<void>;
  mintOperationId?: () => Promise<string>;
  browserSession?: boolean;
};

export class LocalSync {
  readonly invoke: Invoke;
  readonly now: () => number;
  readonly wait: (ms: number) => Promise<void>;
  readonly mintOperationId: () => Promise<string>;
  readonly linkWatch: BridgeLinkWatch | null;

  static isAvailable(win: Window = window): boolean {
    return hasShellIpc(win);
  }

  constructor(options: LocalSyncOptions = {}) {
    const base: Invoke =
      options.invoke ??
      ((command, ...args) =>
        LocalSync.isAvailable() ? hostInvoke(command, ...args) : Promise.reject(new CommandError(command, NOT_IN_APP)));
    // The client decides once whether the page may be a browser session.
    const browser = options.browserSession ?? mayBeBrowserSession();
    this.linkWatch = browser ? new BridgeLinkWatch() : null;
    // In a browser tab the page opens web links itself.
    const linked = browser ? answerLinksInPage(base) : base;
    this.invoke = this.linkWatch ? this.linkWatch.wrap(linked) : linked;
    this.now = options.now ?? (() => Date.now());
    this.wait = options.wait ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
    this.mintOperationId =
      options.mintOperationId ??
      (async () => {
        const id = await this.invoke("mint_director_operation_id");
        if (typeof id !== "string" || id === "") throw contractInvalid("mint_director_operation_id");
        return id;
      });
  }

  get bridgeDown(): boolean {
    return this.linkWatch?.isDown ?? false;
  }

  onBridgeLink(listener: (down: boolean) => void): () => void {
    return this.linkWatch?.onChange(listener) ?? (() => {});
  }
}
