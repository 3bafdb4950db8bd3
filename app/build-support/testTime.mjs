// The page's tests stretch their deadlines by the one factor every test
// deadline follows, ZEMBROOK_TEST_TIME_SCALE (see
// tests/support/time_scale.hpp): 1 when unset or not a number in (0, 100].
// A deadline only bounds how long a test waits for its event.
const given = Number(globalThis.process?.env?.ZEMBROOK_TEST_TIME_SCALE ?? "");

export const timeScale = Number.isFinite(given) && given > 0 && given <= 100 ? given : 1;

// `ms` times the factor, rounded up to a whole millisecond.
export const scaled = (ms) => Math.ceil(ms * timeScale);
