// A scripted stand-in for the window shell's IPC object, injected into the
// page before it loads. See README.md beside this file for the contract.
(function () {
  "use strict";
  const answers = new Map(); // command -> list of answers (the last repeats)
  const used = new Map(); // command -> how many calls it answered
  const handlers = new Map(); // event -> handlers
  const pending = new Map(); // command -> list of {resolve, reject}
  const calls = [];

  function settle(answer, cmd, args) {
    if (answer && typeof answer === "object") {
      if ("fn" in answer) {
        const fn = typeof answer.fn === "function" ? answer.fn : (0, eval)("(" + answer.fn + ")");
        return Promise.resolve().then(() => fn(args, host)).then((v) => settle(v && typeof v === "object" && ("value" in v || "refuse" in v || "pending" in v) ? v : { value: v }, cmd, args));
      }
      if ("refuse" in answer) return Promise.reject(String(answer.refuse));
      if ("pending" in answer)
        return new Promise((resolve, reject) => {
          if (!pending.has(cmd)) pending.set(cmd, []);
          pending.get(cmd).push({ resolve, reject });
        });
      if ("value" in answer) return Promise.resolve(answer.value === undefined ? null : JSON.parse(JSON.stringify(answer.value)));
    }
    return Promise.reject("fake host: malformed answer for " + cmd);
  }

  const host = {
    calls,
    listening: [],
    // Replaces the answers of the commands named in `table`.
    load(table) {
      for (const [cmd, a] of Object.entries(table || {})) {
        answers.set(cmd, Array.isArray(a) ? a : [a]);
        used.set(cmd, 0);
      }
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
    // Answers the oldest pending call of `cmd` with {value} or {refuse}.
    release(cmd, answer) {
      const list = pending.get(cmd) || [];
      const p = list.shift();
      if (!p) return false;
      if (answer && "refuse" in answer) p.reject(String(answer.refuse));
      else p.resolve(answer ? answer.value : null);
      return true;
    },
    pendingCount(cmd) {
      return (pending.get(cmd) || []).length;
    },
    emit(event, payload) {
      for (const h of handlers.get(event) || []) {
        try {
          h({ event, payload });
        } catch (e) {
          setTimeout(() => {
            throw e;
          });
        }
      }
      return (handlers.get(event) || []).length;
    },
  };

  window.__ZEMBROOK_FAKE_HOST__ = host;
  window.__ZEMBROOK_IPC__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: args === undefined ? {} : JSON.parse(JSON.stringify(args)) });
      const list = answers.get(cmd);
      if (!list) return Promise.reject("Command " + cmd + " not found");
      const n = used.get(cmd) || 0;
      used.set(cmd, n + 1);
      return settle(list[Math.min(n, list.length - 1)], cmd, args);
    },
    listen(event, handler) {
      host.listening.push(event);
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(handler);
      return Promise.resolve(() => {
        const l = handlers.get(event) || [];
        const i = l.indexOf(handler);
        if (i >= 0) l.splice(i, 1);
      });
    },
  };
})();
