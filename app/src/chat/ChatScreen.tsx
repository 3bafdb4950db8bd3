// The chat screen: the transcript of one chat, the question card of its
// running turn, and the composer. Everything a turn does goes through the
// controller; this screen renders its state.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { chatIdOf, sessionOf, SendParkedError, SendRetryingError, SendStoppedBeforeTurnError } from "../controller/turns";
import { buildThreadItems, openQuestion, runningStep, tailStart } from "./transcript/threadItems";
import { Card, FailureCard, MESSAGES_SHOWN, NOT_STOPPED_MS, Transcript } from "./transcript/Transcript";
import { WorkingLine } from "./transcript/WorkingLine";
import { useEditorBusy } from "./transcript/watches";
import { liveReasoning, liveRetry } from "./transcript/working";
import { useAgents } from "./transcript/useAgents";
import { AgentPane, AgentsContext, TasksBar, ViewMenu } from "./transcript/AgentRows";
import { effectiveView, nextView, readSharedView, readTranscriptView, setTranscriptView, subscribeTranscriptView, TranscriptViewContext, writeTranscriptView, type TranscriptView } from "./transcript/views";
import { describeThreadRunOutcome } from "./transcript/failureCard";
import { stepTitle } from "./steps/steps";
import { Composer, DRAFT_PERSIST_MS } from "./composer/Composer";
import { outgoing } from "./composer/queue";
import { queueHeader, useMessageQueue } from "./composer/useMessageQueue";
import { buildersLine } from "./composer/builders";
import { repeatedUserMessages } from "./composer/repeats";
import { useComposerParts, type Parts } from "./composer/useComposerParts";
import { withContext } from "./composer/context";
import { ContextRow } from "./composer/ContextRow";
import { isOverSendCap, kilobytes, utf8Bytes } from "./composer/limits";
import { QuestionCard, useQuestionUi, type AnswerKind } from "./questions/QuestionCard";
import { composeAnswers, DIRECTOR_ASK_ALLOW_ALL_EDITS, DIRECTOR_ASK_PERMISSION_KEY, firstShowing, QUESTION_CARD_SHOWN_EVENT, readRemembered, remember, rememberKey, turnQuestionPage, typedAnswers, typedChoice, withTypedAnswer, type Answers } from "./questions/ask";
import { classifyLocalDirectorFailure, directorFailureSentence } from "./records/failures";
import { appendToDraft, onDraftChanged, readDraft, writeDraft } from "../shell/chatStorage";
import { holdForSession } from "../host/browserSession";
import { errorCode, errorText } from "../ipc/errors";
import { CommandError } from "../ipc/errors";
import { storageJson, storageSet } from "../shell/pageStorage";
import { ModelPicker } from "./picker/ModelPicker";
import { UsageMeter } from "./picker/UsageMeter";
import { usageProviderOf } from "./picker/usage";
import { ContextRing, contextPill, LongChatLine } from "./picker/ContextRing";
import { HOSTED_KEY, isRetiredModelKey, rememberRecent, withKnownWindow, resolvePickerSelection, type ContextUsage, type PickerRow, type PickerWorld } from "./picker/models";
import { readPickerWorld } from "../controller/chatReads";
import { permissionFamily, shownPermission } from "./composer/permissions";
import type { ChatPermissionMode } from "../ipc/contracts/snapshot";
import type { TurnChanges } from "../ipc/contracts/turnFiles";
import { DETAILED_RECEIPTS, readStepCount } from "./files/words";
import type { ThreadItem } from "./transcript/threadItems";
import { continueInNewChat } from "../controller/handoff";
import { Receipt } from "./files/Receipt";
import { ReviewPane } from "./files/ReviewPane";
import { useEditorCommand } from "../menus/editorCommands";
import { pickAttachments, previewAttachment, stagePastedFiles, stageText } from "./composer/attachments";
import { SEND_CAP_KB } from "./composer/limits";
import { turnRevertFailure } from "./files/words";
import type { PickerHandle } from "./picker/ModelPicker";
import { ChatRatingSlot } from "../newProject/ChatRating";
import { DesktopLocalMarkdownLinkContext } from "../markdown/DesktopLocalMarkdown";
import { ProjectBar } from "./projectBar/ProjectBar";
import { TurnCards } from "./cards/TurnCards";
import { answerChange, answerGo, answerSkip } from "./cards/briefAnswers";
import { cardsOf } from "../controller/turns";
import { ProjectNotices } from "../projects/notices/ProjectNotices";

import { ReplyCards, type ReplyCardActions } from "./transcript/ReplyCards";
import { ReplyFooter, type UndoCounts } from "./transcript/ReplyFooter";
import { isFirstOpenItem, lastFailedStep, mergeFirstOpen, shouldFollowLatestOnThreadChange, threadRetryTarget } from "./transcript/finishing";
import { readFirstOpenLines, rememberedFirstOpenAnswer, type FirstOpenLine } from "../ipc/contracts/firstOpen";
import { reportOnDiscord } from "../shell/reportOnDiscord";
import { actionFailedReport } from "../controller/reports";
import { MessageImageContext } from "./transcript/SentImages";
import { readMessageImage } from "../ipc/contracts/messageImage";
import { requestPageCommand } from "../shell/pageCommands";

const F = TEXT.director.failure;
export const FIRST_OPEN_WAIT_MS = 1000;
// How long a queued message that cannot come back into a full box says so.
export const QUEUE_TAKE_BACK_NOTICE_MS = 5000;
const NO_WORLD: PickerWorld = { catalogue: [], claude: null, chatgpt: null, keys: null, local: [] };
// Chats whose "getting long" line the user dismissed, newest last.
export const LONG_DISMISSED_KEY = "zembrook.chat.long-line-dismissed.v1";
const LONG_DISMISSED_KEPT = 200;
const longDismissed = (): string[] => {
  const v = storageJson(LONG_DISMISSED_KEY);
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
};

// One chat pane; the split view (split/ChatSplit.tsx) places one or two of
// them beside the sidebar. `head` holds the pane's own controls; the chat
// list and "Split" live in the title bar.
export function DesktopLocalConversation({ controller, state, sessionId, onOpenChat, head }: { controller: DesktopLocalController; state: ControllerState; sessionId: string; onOpenChat: (sessionId: string) => void; head?: ReactNode }) {
  const turns = controller.turns;
  const c = state.conversation;
  const chat = state.chats.find((x) => x.id === chatIdOf(sessionId));
  const running = c.sendingSessionIds.includes(sessionId);
  const cancelling = c.cancellingSessionIds.includes(sessionId);
  const [now, setNow] = useState(() => Date.now());
  const [text, setText] = useState(() => readDraft(sessionId));
  const [notice, setNotice] = useState<string | null>(null);
  const [answerState, setAnswerState] = useState<{ key: string; sending: boolean; failure: string | null } | null>(null);
  const lastSent = useRef<string | null>(null);
  const sendSeq = useRef(0);
  const chatId = chatIdOf(sessionId);
  const [world, setWorld] = useState<PickerWorld | null>(null);
  const [picked, setPicked] = useState<{ key: string; effort: string | null } | null>(null);
  const [usage, setUsage] = useState<ContextUsage | null>(null);
  const [compactNext, setCompactNext] = useState(false);
  const [longHidden, setLongHidden] = useState(() => longDismissed().includes(sessionId));
  const [handingOff, setHandingOff] = useState(false);
  const [changes, setChanges] = useState<TurnChanges | null>(null);
  const [filesStamp, setFilesStamp] = useState(0);
  const [review, setReview] = useState<{ turn: string | null } | null>(null);
  const picker = useRef<PickerHandle>(null);
  const [pickedPermission, setPickedPermission] = useState<ChatPermissionMode | null>(null);
  const sectionRef = useRef<HTMLElement>(null);
  // From a press of Send until the turn shows as running or the send is
  // over: a second press does nothing and the chips stay.
  const [startPressed, setStarting] = useState(false);
  const starting = startPressed && !running;
  const windowFocused = useWindowFocus();

  // The model the usage is read for (its window is remembered per model).
  const modelKeyRef = useRef("");
  const readWorld = useCallback(() => {
    readPickerWorld(turns.sync).then(setWorld, () => {});
  }, [turns]);
  useEffect(readWorld, [readWorld]);
  // Usage and turn files are read when the chat shows and after every turn,
  // never during one.
  useEffect(() => {
    if (running) return;
    let live = true;
    turns.chatContextUsage(sessionId).then(
      (u) => live && setUsage(u && withKnownWindow(u, modelKeyRef.current)),
      () => live && setUsage(null),
    );
    turns.chatTurnChanges(sessionId).then(
      (t) => live && setChanges(t),
      () => live && setChanges(null),
    );
    return () => {
      live = false;
    };
  }, [turns, sessionId, running, filesStamp]);

  // The first-open lines of a new project's chat, read once per chat; a
  // failed read shows the chat without them. A new project's first message
  // is being read back as the chat opens: its answer is taken when it comes
  // within a second, else the chat asks itself.
  const [firstOpen, setFirstOpen] = useState<{ sessionId: string; lines: FirstOpenLine[] } | null>(null);
  useEffect(() => {
    let live = true;
    const show = (answer: unknown) => {
      try {
        if (live) setFirstOpen({ sessionId, lines: readFirstOpenLines(answer) });
      } catch {
        if (live) setFirstOpen({ sessionId, lines: [] });
      }
    };
    const read = () => {
      const kept = rememberedFirstOpenAnswer(sessionId);
      if (kept) show(kept.answer);
      else turns.sync.invoke("read_first_open_thread", { sessionId }).then(show, () => show(null));
    };
    const h = rememberedFirstOpenAnswer(sessionId) ? (read(), null) : setTimeout(read, FIRST_OPEN_WAIT_MS);
    return () => {
      live = false;
      if (h !== null) clearTimeout(h);
    };
  }, [turns, sessionId]);
  const firstOpenLines = useMemo(() => (firstOpen?.sessionId === sessionId ? firstOpen.lines : []), [firstOpen, sessionId]);

  // What the newest reply can undo or redo, read with the turn files.
  const [undo, setUndo] = useState<UndoCounts | null>(null);
  const [undoBusy, setUndoBusy] = useState(false);
  useEffect(() => {
    if (running) return;
    let live = true;
    void turns.lastReplyUndoStatus(sessionId).then((u) => live && setUndo(u));
    return () => {
      live = false;
    };
  }, [turns, sessionId, running, filesStamp]);

  // A draft carried in (or taken away) while this chat is on screen.
  useEffect(
    () =>
      onDraftChanged((s, change) => {
        if (s === sessionId) setText((t) => (change.kind === "clear" ? "" : appendToDraft(t, change.text)));
      }),
    [sessionId],
  );

  // The draft is written 300 ms after the last keystroke; storage that
  // refuses it is said (sending still works), until a write takes again.
  const [draftFault, setDraftFault] = useState<{ unavailable: boolean; detail: string } | null>(null);
  // A switch of chat writes what is still waiting at once.
  const unwritten = useRef<string | null>(null);
  useEffect(() => {
    unwritten.current = text;
    const h = setTimeout(() => {
      unwritten.current = null;
      const w = writeDraft(sessionId, text);
      setDraftFault(w.result === "ok" ? null : { unavailable: w.result === "unavailable", detail: w.detail });
    }, DRAFT_PERSIST_MS);
    return () => clearTimeout(h);
  }, [sessionId, text]);
  useEffect(
    () => () => {
      // Not a DOM ref: the text still waiting when the chat goes.
      if (unwritten.current !== null) writeDraft(sessionId, unwritten.current);
    },
    [sessionId],
  );

  // The clock restarts with the turn: what the turn's watches time from
  // its start is never read off an old tick.
  useEffect(() => {
    if (!running) return;
    const first = setTimeout(() => setNow(Date.now()), 0);
    const h = setInterval(() => setNow(Date.now()), 1000);
    return () => {
      clearTimeout(first);
      clearInterval(h);
    };
  }, [running]);

  const messages = c.messages[sessionId];
  const optimistic = c.optimistic[sessionId] ?? null;
  const displayTexts = c.displayTexts[sessionId];
  // Remembered answers are read again whenever an answer changes them, here
  // or in another page of the program (its question then shows answered).
  const [answersStamp, setAnswersStamp] = useState(0);
  useEffect(() => {
    const key = rememberKey(sessionId);
    const onStorage = (e: StorageEvent) => {
      if (e.key === key || e.key === null) setAnswersStamp((n) => n + 1);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [sessionId]);
  const remembered = useMemo(() => {
    void answerState;
    void answersStamp;
    return readRemembered(sessionId);
  }, [sessionId, answerState, answersStamp]);
  const day = Math.floor(now / 3_600_000);
  const [shown, setShown] = useState(MESSAGES_SHOWN);
  const from = useMemo(() => tailStart(messages ?? [], shown), [messages, shown]);
  const items = useMemo(
    () => mergeFirstOpen(buildThreadItems(messages ?? [], { now: day * 3_600_000, live: running, sessionId, optimistic, remembered, from, displayTexts }), firstOpenLines, messages ?? []),
    [messages, running, sessionId, optimistic, remembered, day, from, firstOpenLines, displayTexts],
  );
  const followNew = shouldFollowLatestOnThreadChange({ firstOpenShown: items.some(isFirstOpenItem), agentReplies: items.filter((it) => it.kind === "agent" && !isFirstOpenItem(it)).length });
  const question = running ? openQuestion(items) : null;
  const editorBusy = useEditorBusy(turns.sync, chatId);
  // Web links in replies open in the person's browser; a failure is a toast.
  const openWebLink = useCallback((url: string) => void controller.openExternal(url), [controller]);
  const agents = useAgents({ turns, sessionId, items, live: running, now, marks: c.agentMarks[sessionId], onFailure: setNotice, report: (m) => void controller.reportEvent("desktop.failure_shown", m) });
  const ui = useQuestionUi(question?.ask ?? null, question?.key ?? null);
  // Typing switches the open question to its own answer (an option picked
  // afterwards stands until the text changes again).
  const [typedSeen, setTypedSeen] = useState(text);
  if (typedSeen !== text) {
    setTypedSeen(text);
    const switched = question ? typedChoice(ui.choices, ui.page, text) : null;
    if (switched) ui.turn(ui.page, switched);
  }
  // Turning the question pager keeps what was typed with its question.
  const turnPage = (to: number) => {
    if (!question || to < 0 || to >= question.ask.questions.length || to === ui.page) return;
    const next = turnQuestionPage(ui.choices, ui.page, to, text);
    ui.turn(to, next.choices);
    setText(next.text);
  };
  // The first time this page session shows a question, it is reported.
  const shownKey = question?.key ?? null;
  useEffect(() => {
    if (shownKey !== null && firstShowing(sessionId, shownKey)) void controller.reportEvent(QUESTION_CARD_SHOWN_EVENT, {});
  }, [controller, sessionId, shownKey]);

  const transcriptView = useSyncExternalStore(subscribeTranscriptView, readTranscriptView);
  useEffect(() => {
    let live = true;
    // The program's shared choice is taken as it stands, not told back.
    void readSharedView(turns.sync).then((v) => live && v !== null && v !== readTranscriptView() && setTranscriptView(v, () => Promise.resolve()));
    return () => {
      live = false;
    };
  }, [turns]);
  const selection = resolvePickerSelection(picked ? picked.key : (chat?.modelKey ?? null), picked ? picked.effort : (chat?.reasoningEffort ?? null), world ?? NO_WORLD);
  const modelKey = selection.row.key;
  useEffect(() => {
    modelKeyRef.current = modelKey;
  }, [modelKey]);
  const imagesAllowed = selection.row.inputModalities.includes("image");
  const hosted = selection.row.source === "hosted";
  const readMessageImageOf = useCallback((sha256: string, full: boolean) => turns.sync.invoke("message_image", { sha256, full }).then(readMessageImage), [turns]);
  const readPreview = useCallback((path: string) => previewAttachment(turns.sync, path), [turns]);
  const parts = useComposerParts(turns.sync, chatId, imagesAllowed, setNotice, sectionRef);
  const blocksImages = (p: Parts) => p.attachments.some((a) => a.kind === "image") && !imagesAllowed;
  // With no text, a message of attachments and assets says what it carries.
  // The context chips add their blocks under the text.
  const messageOf = (typed: string, p: Parts) =>
    withContext(typed.trim() === "" && (p.attachments.length || p.assets.length) ? TEXT.director.composer.attached([...p.attachments, ...p.assets].map((a) => a.displayName).join(", ")) : typed, p.context ?? []);

  // Sends the typed text with the box's parts, or a queued message's own.
  // False when the message cannot go: a queued one then goes back to its
  // queue. `settled` hears when the send is over, however it ended.
  const send = (typed: string, queued?: Parts, settled?: () => void, asBuild = false): boolean => {
    if (blocksImages(queued ?? parts)) {
      setNotice(directorFailureSentence("director_attachment_images_not_supported"));
      return false;
    }
    const message = messageOf(typed, queued ?? parts);
    // The context blocks may take a message over the cap: it stays in the box.
    if (isOverSendCap(message)) {
      setNotice(TEXT.director.composer.tooLong(kilobytes(utf8Bytes(message.trim())), SEND_CAP_KB));
      return false;
    }
    const sendingParts = queued ?? parts.take();
    const sending = sendingParts.attachments;
    lastSent.current = message;
    // A queued message leaves what is being typed in the box alone.
    if (!queued) {
      setText("");
      writeDraft(sessionId, "");
    }
    setNotice(null);
    const compactFirst = compactNext;
    setCompactNext(false);
    // A failed send puts its text back only while no newer send of this
    // chat went out after it.
    const seq = ++sendSeq.current;
    // In a browser tab the send waits for the session (the newest per chat);
    // one that does not go comes back into the draft with its files.
    if (!queued) setStarting(true);
    const putBack = () => {
      if (!queued) setStarting(false);
      // Stored for a chat no longer on screen; added to what is typed here.
      writeDraft(sessionId, appendToDraft(readDraft(sessionId), typed));
      setText((t) => appendToDraft(t, typed));
      parts.putBack(sendingParts);
      settled?.();
    };
    const deliver = () =>
      void turns.send(sessionId, message, sending.map((a) => a.path), sendingParts.assets.map((a) => a.reference), { turnKind: !asBuild && turns.turnModeOf(sessionId) === "ask" ? "ask" : undefined, compactFirst: compactFirst || undefined }).then(
      (result) => {
        if (!queued) setStarting(false);
        settled?.();
        if (result.assetCopyPending) setNotice(TEXT.chatTools.assetCopyPending);
      },
      (e: unknown) => {
        if (!queued) setStarting(false);
        settled?.();
        if (e instanceof SendParkedError || e instanceof SendRetryingError) return;
        if (e instanceof SendStoppedBeforeTurnError) {
          if (typed.trim() !== "") setText((t) => appendToDraft(t, typed));
          parts.putBack(sendingParts);
          return;
        }
        const cls = classifyLocalDirectorFailure(e);
        if (!cls.durableUserMessage && !cls.cancelled) {
          if (seq === sendSeq.current) setText((t) => appendToDraft(t, typed));
          parts.putBack(sendingParts);
          if (cls.code.startsWith("director_attachment_")) setNotice(directorFailureSentence(cls.code));
        }
      },
    );
    holdForSession(`chat-send:${sessionId}`, deliver, putBack, putBack);
    return true;
  };

  // The queue drains one message per turn while the chat is free.
  const busy = running || c.parkedSends[sessionId] !== undefined;
  const failureCode = c.turnFailures[sessionId]?.code ?? null;
  const mq = useMessageQueue(sessionId, {
    running,
    busy,
    hosted,
    failureCode,
    messages,
    send: (o, settled) => send(o.text, o, settled),
    sendIntoTurn: (id, t) => turns.sendIntoTurn(sessionId, id, t),
    stopBlocking: () => void turns.stopTurnBlockingParkedSend(sessionId),
    onJoinRefused: (e) => setNotice(errorText(e)),
  });
  const queue = mq.queue;

  const submit = (message: string) => {
    if (question) {
      // The text answers the question on screen; the others keep their choices.
      const typed = message.trim();
      const choices = withTypedAnswer(typedChoice(ui.choices, ui.page, typed) ?? ui.choices, ui.page, typed);
      answer(typed ? composeAnswers(question.ask, choices) : typedAnswers(question.ask, typed), "typed_instead");
      setText("");
      return;
    }
    if (isOverSendCap(message)) return;
    // Signed out: the sign-in prompt opens and the message goes once it
    // completes (the mark lives in the page's session storage). A browser
    // tab sends through the program's own session and is not held.
    if (!busy && state.hostMode !== "browser-tab" && state.account.status !== null && state.account.status.authenticated !== true) {
      markPendingFirstSend(sessionId, true);
      void controller.signIn("composer");
      return;
    }
    if (busy) {
      // The queued message carries the box's files and assets with it.
      if (blocksImages(parts)) {
        setNotice(directorFailureSentence("director_attachment_images_not_supported"));
        return;
      }
      const full = messageOf(message, parts);
      if (isOverSendCap(full)) {
        setNotice(TEXT.director.composer.tooLong(kilobytes(utf8Bytes(full.trim())), SEND_CAP_KB));
        return;
      }
      const p = parts.take();
      mq.add({ text: full, attachments: p.attachments, assets: p.assets });
      setText("");
      writeDraft(sessionId, "");
      return;
    }
    send(message);
  };

  const answer = (answers: Answers, kind: AnswerKind) => {
    if (!question) return;
    const key = question.key;
    remember(sessionId, key, answers);
    setAnswerState({ key, sending: true, failure: null });
    turns.answerAsk(sessionId, answers, question.ask.requestId).then(
      () => {
        setAnswerState({ key, sending: false, failure: null });
        void controller.reportEvent("desktop.question_card_answered", { kind, questions: question.ask.questions.length });
        // Allowing every edit also sets the chat's mode; a refusal there is
        // only reported, the answer stands.
        if (answers[DIRECTOR_ASK_PERMISSION_KEY] === DIRECTOR_ASK_ALLOW_ALL_EDITS)
          turns.setChatPermissionMode(sessionId, "edits").catch((e: unknown) => void controller.reportEvent("desktop.failure_shown", { action: "set_chat_permission_mode", code: errorCode(e) ?? "unknown" }));
      },
      (e: unknown) => {
        remember(sessionId, key, null);
        setAnswerState({ key, sending: false, failure: errorText(e) || TEXT.director.ask.notHanded });
      },
    );
  };

  const signedIn = state.account.status?.authenticated === true;
  const submitRef = useRef(submit);
  useEffect(() => {
    submitRef.current = submit;
  });
  useEffect(() => {
    if (!signedIn || !markPendingFirstSend(sessionId, null)) return;
    markPendingFirstSend(sessionId, false);
    const typed = readDraft(sessionId) || text;
    if (typed.trim() !== "") submitRef.current(typed);
    // Only the sign-in's completion sends; what is typed later waits for Send.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signedIn, sessionId]);

  // What the controller needs to know of this screen: a question card shown,
  // and whether something is typed (a build then does not open itself).
  const askedText = question?.ask.questions[0]?.question ?? null;
  const askingAgent = c.askingAgents[sessionId] ?? null;
  useEffect(() => {
    turns.noteAskWaiting(sessionId, askedText !== null, askingAgent, askedText ?? "");
  }, [turns, sessionId, askedText, askingAgent]);
  const hasDraft = text.trim() !== "";
  useEffect(() => {
    turns.noteComposerDraft(sessionId, hasDraft);
  }, [turns, sessionId, hasDraft]);
  useEffect(() => () => turns.noteAskWaiting(sessionId, false, null, ""), [turns, sessionId]);

  // A Build/Ask pick the program refused: the previous mode is back; it is
  // said and reported as a failed action.
  const modeRefused = (e: unknown) => {
    setNotice(TEXT.director.composer.modeKept);
    void controller.reportEvent("desktop.action_failed", actionFailedReport("set_turn_mode", errorText(e)));
  };
  const cards = cardsOf(c, sessionId, state.activeSessionId);
  const briefDrawn = useCallback(() => turns.noteBriefDrawn(sessionId, true), [turns, sessionId]);
  const sendCardText = (message: string, go: boolean) =>
    void turns.send(sessionId, message, [], [], { go: go || undefined }).catch((e: unknown) => {
      const cls = classifyLocalDirectorFailure(e);
      if (cls.code.startsWith("director_attachment_")) setNotice(directorFailureSentence(cls.code));
    });
  const cardActions = {
    drawn: briefDrawn,
    busy: running,
    go: () => {
      if (cards.briefCard) answerGo(turns, sessionId, cards.briefCard, sendCardText).catch((e: unknown) => setNotice(TEXT.turnCards.brief.notWritten(errorText(e))));
    },
    change: () => {
      if (!cards.briefCard) return;
      answerChange(turns, sessionId, cards.briefCard);
      sectionRef.current?.querySelector<HTMLTextAreaElement>("textarea")?.focus();
    },
    skip: () => {
      if (cards.briefCard) answerSkip(turns, sessionId, cards.briefCard, sendCardText);
    },
    step: (label: string, detail: string | null) => {
      turns.dismissNextSteps(sessionId);
      send(detail ? `${label}\n\n${detail}` : label, { attachments: [], assets: [] });
    },
    skipSteps: () => {
      turns.dismissNextSteps(sessionId);
      void controller.reportEvent("desktop.next_step_chosen", { kind: "skipped" });
    },
  };

  // A stop that fails says why on its own card until the turn ends.
  const [stopFailure, setStopFailure] = useState<string | null>(null);
  const stop = () => {
    mq.pauseOnStop();
    setStopFailure(null);
    turns.abortSend(sessionId).catch((e: unknown) => setStopFailure(errorText(e) || TEXT.threadCards.failure.stopUnknown));
  };
  const stopAgain = () => {
    setStopFailure(null);
    turns.stopAgain(sessionId).catch((e: unknown) => setStopFailure(errorText(e) || TEXT.threadCards.failure.stopUnknown));
  };
  const report = (failure: { title: string; detail: string; reference: string | null }) => reportOnDiscord(controller, turns.sync, state.version, failure);
  // The editor's "Stop Turn" stops this chat's turn while it can be stopped.
  useEditorCommand("stopTurn", () => {
    if (running && !cancelling) stop();
  });
  // "Switch Model": the picker is there only while the message box is.
  useEditorCommand("pickModel", () => picker.current?.open());

  const card = c.turnFailures[sessionId];
  const view =
    card && !running
      ? describeThreadRunOutcome(card, { chatTitle: (id) => state.chats.find((x) => x.id === id)?.title ?? null, turnRunning: running, appPath: "/opt/zembrook/zembrook-desktop", now, lastFailedStep: lastFailedStep(items) })
      : null;
  const stopped = card && !running && card.code === "local_director_cancelled";
  const pressedAt = c.cancelPressedAt[sessionId];
  const notStopped = cancelling && pressedAt !== undefined && now - pressedAt >= NOT_STOPPED_MS;
  const step = runningStep(items);
  const parked = c.parkedSends[sessionId] ?? null;
  const lastUserId = [...(messages ?? [])].reverse().find((m) => m.role === "user")?.id ?? null;
  // Files the stopped turn changed: its summary is the newest one.
  const newestSummary = changes?.turns.at(-1) ?? null;
  const stoppedChangedFiles = !!newestSummary && newestSummary.files > 0 && !newestSummary.reverted && (newestSummary.turn === lastUserId || changes?.lastEnded === "stopped");

  const pickModel = (row: PickerRow, effort: string | null) => {
    if (!chat) return;
    const wasWorld = world;
    setPicked({ key: row.key, effort });
    if (row.modelId && world?.chatgpt) setWorld({ ...world, chatgpt: { ...world.chatgpt, selectedModelId: row.modelId } });
    turns.setChatModel(sessionId, row.key, effort, row.modelId).then(
      () => {
        rememberRecent(row);
        setNotice(null);
        void controller.reportEvent("desktop.model_picked", { source: row.source });
        void turns
          .readFull(chatId)
          .catch(() => {})
          .then(() => setPicked(null));
      },
      (e: unknown) => {
        setPicked(null);
        setWorld(wasWorld);
        setNotice(TEXT.director.picker.notKept(e instanceof CommandError ? e.detail || e.code : errorText(e)));
      },
    );
  };
  // A retired hosted key is replaced once per opening of the chat; the
  // stored chat is read again after it. A refusal leaves the key, which
  // resolves to the hosted row all the same.
  const retiredKey = isRetiredModelKey(chat?.modelKey ?? null) ? `${chatId}\u0000${chat?.modelKey}` : null;
  const retiring = useRef<string | null>(null);
  useEffect(() => {
    if (!retiredKey || retiring.current === retiredKey) return;
    retiring.current = retiredKey;
    turns
      .setChatModel(sessionId, HOSTED_KEY, selection.effort)
      .then(() => turns.readFull(chatId))
      .catch(() => {});
    // The effort is read as it stood when the chat was opened.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [retiredKey]);
  const canContinue = !running && !handingOff && !!chat?.folderPath;
  const handOff = () => {
    if (!chat || !canContinue) return;
    setHandingOff(true);
    setNotice(null);
    continueInNewChat(turns, sessionId, chat, { readChats: () => controller.readChats(), open: onOpenChat })
      .then(
        (o) => {
          if (o === "no_note" || o === "turn_failed") setNotice(TEXT.director.handoff.noNote);
        },
        (e: unknown) => setNotice(TEXT.director.handoff.failed(errorText(e))),
      )
      .finally(() => setHandingOff(false));
  };
  const showsReasoning = selection.row.effortOptions.length > 0;
  const shownView = effectiveView(transcriptView, showsReasoning);
  const pickView = (next: TranscriptView) => writeTranscriptView(turns.sync, next);
  const pill = usage ? contextPill(usage) : null;
  // Other chats of this game building now (in Build mode, while idle here).
  const builders =
    !running && turns.turnModeOf(sessionId) !== "ask" && chat?.folderPath
      ? buildersLine(c.buildingSessionIds.filter((s) => s !== sessionId).map((s) => state.chats.find((x) => x.id === chatIdOf(s))).filter((x) => x !== undefined && x.folderPath === chat.folderPath).map((x) => x!.title || TEXT.director.chats.newChat))
      : null;
  const showLong = pill !== null && pill.long && failureCode !== "local_director_chat_too_long" && !running && !longHidden;

  // Receipts: the turn naming the reply, or the newest turn for the newest reply.
  const lastAgentKey = useMemo(() => [...items].reverse().find((it) => it.kind === "agent")?.key ?? null, [items]);
  const repeats = useMemo(() => repeatedUserMessages(items), [items]);
  // After an Ask turn that proposed a plan, "Build it" sends it as a Build turn.
  const planProposed = useMemo(() => {
    for (let i = items.length - 1; i >= 0; i--) {
      if (items[i].kind === "user") return false;
      if (items[i].kind === "plan") return true;
    }
    return false;
  }, [items]);
  const offerBuild = planProposed && !running && !busy && turns.turnModeOf(sessionId) === "ask";
  // Stable, so the rows under unchanged replies are not drawn again.
  const replyCardActions: ReplyCardActions = useMemo(
    () => ({
      sync: turns.sync,
      report: (control) => void controller.reportEvent("desktop.ui_pressed", { control, surface: "thread", screen: "chat" }),
      onCompose: (line) => setText((t) => appendToDraft(t, line)),
      onOpenLink: (url) => void controller.openExternal(url),
    }),
    [turns, controller, setText],
  );
  const undoActions = useMemo(() => {
    const after = (p: Promise<unknown>) => {
      setUndoBusy(true);
      p.then(
        () => setFilesStamp((n) => n + 1),
        (e: unknown) => setNotice(turnRevertFailure(e, false)),
      ).finally(() => setUndoBusy(false));
    };
    return { undo: () => after(turns.undoLastReply(sessionId)), redo: () => after(turns.redoLastReply(sessionId)) };
  }, [turns, sessionId, setFilesStamp, setNotice, setUndoBusy]);
  const below = (it: ThreadItem) => {
    if (it.kind === "user") return repeats.has(it.key) ? <p className="zb-muted zb-same-message">{TEXT.director.transcript.sameAsLast}</p> : null;
    if (it.kind !== "agent" || isFirstOpenItem(it)) return null;
    const finished = !running || it.key !== lastAgentKey;
    return (
      <>
        {finished && (
          <ReplyFooter
            text={it.text}
            turn={it.turn}
            world={world}
            undo={it.key === lastAgentKey && !running ? undo : null}
            busy={undoBusy}
            onUndo={undoActions.undo}
            onRedo={undoActions.redo}
          />
        )}
        {(it.note || it.tip) && <ReplyCards messageKey={it.key} note={it.note} tip={it.tip} actions={replyCardActions} />}
        {receiptOf(it)}
      </>
    );
  };
  const receiptOf = (it: ThreadItem & { kind: "agent" }) => {
    if (!changes || running) return null;
    const list = changes.turns;
    let at = list.findIndex((t) => t.messageId === it.key);
    if (at < 0 && it.key === lastAgentKey && list.length && list[list.length - 1].messageId === null) at = list.length - 1;
    if (at < 0) return null;
    return (
      <Receipt
        turns={turns}
        sessionId={sessionId}
        summary={list[at]}
        newest={it.key === lastAgentKey && at === list.length - 1}
        detailed={at >= list.length - DETAILED_RECEIPTS}
        readCount={readStepCount(messages ?? [], it.key)}
        onReview={(turn) => setReview({ turn })}
        stamp={filesStamp}
        onChanged={() => setFilesStamp((n) => n + 1)}
      />
    );
  };
  const newestChangedTurn = changes ? ([...changes.turns].reverse().find((t) => t.files > 0)?.turn ?? null) : null;

  const footer = (
    <>
      {running && (
        <WorkingLine
          sync={turns.sync}
          folder={chat?.folderPath ?? null}
          step={step}
          title={(running ? liveRetry(messages ?? []) : null) ?? (step ? stepTitle(step).title : null)}
          startedAt={c.turnStartedAt[sessionId] ?? now}
          now={now}
          asking={question !== null}
          busy={editorBusy}
          inEditor={state.hostMode === "editor-dock"}
          thinking={liveReasoning(messages ?? [])}
          thinkingOpen={shownView === "thinking"}
          onOpenEditor={() => void turns.sync.invoke("open_project_in_editor", { chatId }).catch((e: unknown) => controller.showFailure(TEXT.liveTurn.working.openEditor, e))}
          onStopTurn={stop}
          onStopBlender={() => turns.sync.invoke("stop_blender_call", { folder: chat?.folderPath ?? "" })}
        />
      )}
      {running && stopFailure && (
        <Card title={F.stopFailedTitle} body={stopFailure} tone="fault">
          <button type="button" className="zb-button" onClick={stopAgain}>
            {F.stopAgain}
          </button>
          <button type="button" className="zb-button" onClick={() => report({ title: F.stopFailedTitle, detail: stopFailure, reference: null })}>
            {F.reportOnDiscord}
          </button>
          <button type="button" className="zb-button" onClick={() => void navigator.clipboard?.writeText(stopFailure).catch(() => {})}>
            {F.copyDetails}
          </button>
        </Card>
      )}
      {notStopped && !stopFailure && (
        <Card title={F.notStoppedTitle} body={F.notStoppedBody}>
          <button type="button" className="zb-button" onClick={stopAgain}>
            {F.stopAgain}
          </button>
          <button
            type="button"
            className="zb-button"
            onClick={() => report({ title: F.notStoppedTitle, detail: pressedAt !== undefined ? F.stopPressedAgo(Math.floor((now - pressedAt) / 1000)) : F.stopPressed, reference: null })}
          >
            {F.reportOnDiscord}
          </button>
        </Card>
      )}
      {stopped && (
        <Card title={F.stoppedTitle} body={stoppedChangedFiles ? F.stoppedBody + F.stoppedRevert : F.stoppedBody}>
          <button type="button" className="zb-button" onClick={() => send(TEXT.directorChat.continueText, { attachments: [], assets: [] })}>
            {F.continueTurn}
          </button>
          {lastUserId && (
            <button type="button" className="zb-button" onClick={() => void turns.revertTurn(sessionId, lastUserId).catch((e: unknown) => setNotice(errorText(e)))}>
              {F.revertTurn}
            </button>
          )}
          <button type="button" className="zb-button" onClick={() => turns.dismissTurnFailure(sessionId)}>
            {F.dismiss}
          </button>
        </Card>
      )}
      {view && (
        <FailureCard
          view={view}
          onAction={(id) => {
            if (id === "dismiss") turns.dismissTurnFailure(sessionId);
            else if (id === "copy_details") void navigator.clipboard?.writeText(view.detail).catch(() => {});
            else if (id === "edit_message" && card?.sent) setText((t) => appendToDraft(t, card.sent!.text));
            else if ((id === "try_again" || id === "compact") && card?.sent) {
              const sent = card.sent;
              // A resend of a message the chat kept is a retry of it.
              const retried = threadRetryTarget(messages ?? [], { text: sent.text, at: sent.at }) !== null;
              turns.send(sessionId, sent.text, sent.attachmentPaths, sent.assetReferences, { compactFirst: id === "compact", retry: retried || undefined }).catch(() => {});
            } else if (id === "fix_with_zembrook" && view.fixMessage) {
              turns.dismissTurnFailure(sessionId);
              send(view.fixMessage, { attachments: [], assets: [] });
            } else if (id === "check_for_updates") requestPageCommand("check_for_updates");
            else if (id === "report") report({ title: view.title, detail: view.body, reference: card?.code ?? null });
          }}
        />
      )}
      {!running && <TurnCards cards={cards} actions={cardActions} />}
      <ChatRatingSlot controller={controller} state={state} sessionId={sessionId} blocked={!!view || !!stopped || !!notStopped || question !== null} />
    </>
  );

  return (
    <section
      ref={sectionRef}
      className="zb-chat"
      aria-label={TEXT.directorScreen.chatLabel(chat?.title ?? "")}
      data-session={chatIdOf(sessionId)}
      onKeyDown={(e) => {
        // Ctrl+O moves to the next transcript view.
        if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "o") {
          e.preventDefault();
          pickView(nextView(transcriptView, showsReasoning));
          return;
        }
        // Ctrl+Shift+R opens the review pane of the newest turn that changed files.
        if ((e.ctrlKey || e.metaKey) && e.shiftKey && e.key.toLowerCase() === "r") {
          e.preventDefault();
          setReview({ turn: newestChangedTurn });
        }
      }}
    >
      <header className="zb-chat-head">
        <h1>{chat?.title}</h1>
        {head}
        <ViewMenu view={shownView} showsReasoning={showsReasoning} onPick={pickView} />
      </header>
      {chat?.folderPath && (
        // A fix request goes as a message; with a question open it waits in the box.
        <ProjectNotices controller={controller} state={state} sessionId={sessionId} running={running} onFix={(m) => (question ? setText((t) => appendToDraft(t, m)) : submit(m))} />
      )}
      {c.chatReadFailures[sessionId] && !messages && (
        <Card title={TEXT.directorScreen.loadFailed} body={c.chatReadFailures[sessionId]} tone="fault">
          <button type="button" className="zb-button" onClick={() => void turns.select(sessionId).catch(() => {})}>
            {TEXT.directorScreen.retryRead}
          </button>
        </Card>
      )}
      <MessageImageContext.Provider value={readMessageImageOf}>
      <TranscriptViewContext.Provider value={shownView}>
      <DesktopLocalMarkdownLinkContext.Provider value={openWebLink}>
      <AgentsContext.Provider value={agents.view}>
        <div className="zb-agent-split">
          <Transcript items={items} live={running} verbose={shownView === "verbose"} footer={footer} hidden={from} onShowEarlier={() => setShown((n) => n + MESSAGES_SHOWN)} below={below} followNew={followNew} />
          {agents.opened && (
            <AgentPane
              key={agents.opened.group.agent.callId}
              group={agents.opened.group}
              ancestors={agents.opened.ancestors}
              chatTitle={chat?.title ?? ""}
              failure={agents.failure}
              onClose={agents.close}
              onStop={() => agents.stop(agents.opened!.group.agent.callId)}
              onSend={(t) => turns.messageSubagent(sessionId, agents.opened!.group.agent.callId, t)}
              onContinue={(draft) => {
                agents.close();
                setText((t) => appendToDraft(t, draft));
              }}
            />
          )}
        </div>
        <TasksBar tasks={agents.tasks} live={running} onOpen={agents.view.open} onStop={agents.stop} onDismiss={agents.dismiss} />
      </AgentsContext.Provider>
      </DesktopLocalMarkdownLinkContext.Provider>
      </TranscriptViewContext.Provider>
      </MessageImageContext.Provider>
      {review && (
        <ReviewPane
          turns={turns}
          sessionId={sessionId}
          turn={review.turn}
          onClose={() => setReview(null)}
          onSend={(m) => {
            setReview(null);
            submit(m);
          }}
        />
      )}
      {question && (
        <QuestionCard
          ask={question.ask}
          ui={ui}
          typed={text}
          sending={answerState?.key === question.key && answerState.sending}
          failure={answerState?.key === question.key ? answerState.failure : null}
          onAnswer={(a, kind) => {
            answer(a, kind);
            if (kind === "own") setText("");
          }}
          onPage={turnPage}
        />
      )}
      <Composer
        text={text}
        onText={setText}
        running={running}
        cancelling={cancelling}
        asking={question !== null}
        mode={turns.turnModeOf(sessionId)}
        queue={queue}
        parked={parked}
        parkedChatTitle={parked ? (state.chats.find((x) => x.id === parked.busyChatId)?.title ?? null) : null}
        notice={notice}
        onSend={submit}
        onSendIntoTurn={(t) => {
          // Only text goes into a running turn: a long message, or one with
          // files or assets, waits in the queue.
          if (parts.attachments.length || parts.assets.length || !mq.joinText(t)) {
            submit(t);
            return;
          }
          setText("");
        }}
        onStop={stop}
        onToggleMode={() => {
          const next = turns.turnModeOf(sessionId) === "ask" ? "build" : "ask";
          turns.setTurnMode(sessionId, next).catch(modeRefused);
        }}
        onPick={(digit) => {
          if (!question) return;
          const qn = question.ask.questions[ui.page];
          const i = digit - 1;
          if (i < qn.options.length) {
            if (question.ask.questions.length === 1 && qn.key === "permission") answer({ [qn.key]: qn.options[i].label }, "option");
            else ui.choose(ui.page, { option: i });
          } else if (i === qn.options.length) ui.choose(ui.page, { own: "" });
        }}
        onSubmitQuestion={() => {
          if (!question) return;
          const choices = withTypedAnswer(typedChoice(ui.choices, ui.page, text) ?? ui.choices, ui.page, text);
          answer(composeAnswers(question.ask, choices), choices.some((x) => "own" in x) ? "own" : "option");
          setText("");
        }}
        onQuestionPage={(by) => {
          if (question) turnPage(ui.page + by);
        }}
        onRecall={() => lastSent.current}
        disabled={!chat}
        starting={starting}
        inDock={state.hostMode === "editor-dock"}
        dockAway={state.hostMode === "editor-dock" && !windowFocused}
        afterRun={!!cards.buildReady?.played && controller.afterPlayNotices}
        suggestion={cards.nextStepsCard?.steps.find((x) => x.publishKind === null)?.label ?? null}
        onQueue={{
          remove: (id) => {
            if (!queue.messages.some((x) => x.id === id)) return;
            if (text.trim() !== "") {
              const said = TEXT.director.composer.queueBoxNotEmpty;
              setNotice(said);
              setTimeout(() => setNotice((n) => (n === said ? null : n)), QUEUE_TAKE_BACK_NOTICE_MS);
              return;
            }
            const m = mq.takeBack(id);
            if (!m) return;
            setText(m.message.text);
            parts.putBack(outgoing(m));
          },
          move: mq.move,
          moveTo: mq.moveTo,
          sendNow: mq.sendNow,
          resume: mq.resume,
          joinFirst: mq.joinFirst,
        }}
        queueHeader={queueHeader(queue.messages.length, { paused: queue.paused, agents: running ? (c.runningAgents[sessionId] ?? 0) : 0, holder: !running && parked ? (state.chats.find((x) => x.id === parked.busyChatId)?.title ?? TEXT.director.failure.anotherChat) : null })}
        above={
          <>
            {showLong && (
              <LongChatLine
                canContinue={canContinue}
                onContinue={handOff}
                onDismiss={() => {
                  setLongHidden(true);
                  storageSet(LONG_DISMISSED_KEY, JSON.stringify([...longDismissed().filter((x) => x !== sessionId), sessionId].slice(-LONG_DISMISSED_KEPT)));
                }}
              />
            )}
            {offerBuild && (
              <div className="zb-row">
                <button type="button" className="zb-button zb-small" title={TEXT.chatTools.buildItDetail} onClick={() => send(TEXT.chatTools.buildPlan, { attachments: [], assets: [] }, undefined, true)}>
                  {TEXT.chatTools.buildIt}
                </button>
              </div>
            )}
            {draftFault && (
              <div className="zb-draft-fault" role="alert">
                <p className="zb-muted">{draftFault.unavailable ? TEXT.chatTools.draftStorageUnavailable : TEXT.director.composer.draftUnavailable}</p>
                <button type="button" className="zb-link" onClick={() => void navigator.clipboard?.writeText(draftFault.detail || TEXT.chatTools.draftStorageUnavailable).catch(() => {})}>
                  {TEXT.director.failure.copyDetails}
                </button>
              </div>
            )}
            {builders && (
              <div className="zb-builders" role="status">
                <p className="zb-muted">{builders.text}</p>
                {builders.full && (
                  <div className="zb-row">
                    <button type="button" className="zb-button zb-small" onClick={() => void turns.setTurnMode(sessionId, "ask").catch(modeRefused)}>
                      {TEXT.chatTools.askNow}
                    </button>
                    <button type="button" className="zb-button zb-small" disabled={text.trim() === ""} onClick={() => submit(text)}>
                      {TEXT.chatTools.queueBuild}
                    </button>
                  </div>
                )}
              </div>
            )}
          </>
        }
        attachments={parts.attachments}
        onAttach={() => void parts.attach(pickAttachments(turns.sync, imagesAllowed))}
        onRemoveAttachment={parts.remove}
        previewAttachment={readPreview}
        onPasteFiles={(files) => {
          // A picture this chat's model cannot see is not staged; the rest is.
          const kept = imagesAllowed ? files : files.filter((f) => !f.type.startsWith("image/"));
          const refused = kept.length < files.length ? directorFailureSentence("director_attachment_images_not_supported") : null;
          if (!kept.length) setNotice(refused);
          else void parts.attach(stagePastedFiles(turns.sync, kept), refused, TEXT.director.composer.pasteUnreadable);
        }}
        onPasteLongText={(t) => parts.attachPaste(t, TEXT.director.composer.pastedAsFile(SEND_CAP_KB))}
        pastedLines={parts.pastedLines}
        onPasteAsText={(path) => {
          const t = parts.pasteAsText(path);
          if (t !== null) setText((d) => appendToDraft(d, t));
        }}
        onAttachAsTxt={() => {
          const whole = text;
          void parts.attach(
            stageText(turns.sync, whole).then((list) => {
              setText((t) => (t === whole ? "" : t));
              return list;
            }),
          );
        }}
        assets={parts.assets}
        assetSearch={parts.assetSearch}
        onPickAsset={parts.addAsset}
        onRemoveAsset={parts.removeAsset}
        contextRow={chat?.folderPath ? <ContextRow parts={parts} onSentence={(line) => setText((t) => appendToDraft(t, line))} /> : null}
        contextCount={parts.context.length}
        imagesBlocked={imagesAllowed ? null : directorFailureSentence("director_attachment_images_not_supported")}
        permission={
          chat && state.hostMode !== "browser-tab"
            ? {
                mode: pickedPermission ?? shownPermission(chat.permissionMode, permissionFamily(selection.row.source)),
                family: permissionFamily(selection.row.source),
                // Shown at once; a refusal puts the previous mode back.
                onSet: (mode) => {
                  setPickedPermission(mode);
                  turns.setChatPermissionMode(sessionId, mode).then(
                    () => setPickedPermission(null),
                    () => {
                      setPickedPermission(null);
                      setNotice(TEXT.director.permissions.notKept);
                    },
                  );
                },
              }
            : undefined
        }
        onSlash={(cmd) => {
          if (cmd === "model") picker.current?.open();
          else if (cmd === "compact") {
            setCompactNext(true);
            setNotice(TEXT.director.composer.compactNext);
          } else if (cmd === "review") setReview({ turn: newestChangedTurn });
          else
            turns.undoLastReply(sessionId).then(
              () => setFilesStamp((n) => n + 1),
              (e: unknown) => setNotice(turnRevertFailure(e, false)),
            );
        }}
        controls={
          <>
            <ModelPicker ref={picker} world={world} selection={selection} hasChat={!!chat} actions={{ onOpen: readWorld, onPick: pickModel }} />
            {usageProviderOf(selection.row.source) && <UsageMeter sync={turns.sync} provider={usageProviderOf(selection.row.source)!} usage={state.ownAiUsage[usageProviderOf(selection.row.source)!]} now={now} />}
            {usage && <ContextRing usage={usage} canContinue={canContinue} onCompact={() => { setCompactNext(true); setNotice(TEXT.director.context.compactDetail); }} onContinue={handOff} />}
          </>
        }
        onParked={{
          open: () => parked && onOpenChat(sessionOf(parked.busyChatId)),
          sendNow: () => void turns.stopTurnBlockingParkedSend(sessionId),
          cancel: () => {
            const p = turns.cancelParkedSend(sessionId);
            if (p) setText((t) => appendToDraft(t, p.text));
          },
        }}
      />
      {chat?.folderPath && (
        <ProjectBar
          controller={controller}
          host={state.hostMode}
          folderPath={chat.folderPath}
          chat={chat}
          showsReasoning={showsReasoning}
          gameSessionIds={state.chats.filter((x) => x.folderPath === chat.folderPath).map((x) => sessionOf(x.id))}
        />
      )}
    </section>
  );
}

// Whether the page's window has the keyboard focus, followed as it changes.
function useWindowFocus(): boolean {
  const [focused, setFocused] = useState(() => document.hasFocus());
  useEffect(() => {
    const on = () => setFocused(document.hasFocus());
    window.addEventListener("focus", on);
    window.addEventListener("blur", on);
    return () => {
      window.removeEventListener("focus", on);
      window.removeEventListener("blur", on);
    };
  }, []);
  return focused;
}

// "zembrook.pending-first-send:<session>": a message held for sign-in.
// `set` true marks it, false clears it, null reads it. Storage faults read
// as no mark.
export const PENDING_FIRST_SEND_KEY = "zembrook.pending-first-send:";
function markPendingFirstSend(sessionId: string, set: boolean | null): boolean {
  try {
    const store = window.sessionStorage;
    if (set === true) store.setItem(PENDING_FIRST_SEND_KEY + sessionId, "1");
    else if (set === false) store.removeItem(PENDING_FIRST_SEND_KEY + sessionId);
    else return store.getItem(PENDING_FIRST_SEND_KEY + sessionId) === "1";
  } catch {
    // The send then waits for another press.
  }
  return false;
}
