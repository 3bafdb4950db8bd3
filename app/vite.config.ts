import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { publicFiles } from "./build-support/publicFiles.ts";
import { scaled } from "./build-support/testTime.mjs";

// ZEMBROOK_TEST_WORKERS when it is a whole number from 1 to 64; otherwise
// Vitest's own choice.
function workers(): number | undefined {
  const n = Number(process.env.ZEMBROOK_TEST_WORKERS);
  return Number.isInteger(n) && n >= 1 && n <= 64 ? n : undefined;
}

// Scripts and stylesheets carry a content hash and live under /_expo/static/,
// the folder the bridge lets the editor's web view keep in its cache.
export default defineConfig({
  plugins: [react(), publicFiles()],
  base: "/",
  // The test cases give Vite and Vitest a folder in the build tree for their
  // caches (Vitest's results among them), so a test run writes nothing into
  // the sources or node_modules; alone, Vite keeps its own default.
  cacheDir: process.env.ZEMBROOK_VITE_CACHE_DIR || undefined,
  build: {
    outDir: "dist-desktop",
    emptyOutDir: true,
    assetsDir: "_expo/static",
    sourcemap: false,
    rollupOptions: {
      output: {
        entryFileNames: "_expo/static/js/[name]-[hash].js",
        chunkFileNames: "_expo/static/js/[name]-[hash].js",
        assetFileNames: (info) =>
          (info.names?.[0] ?? "").endsWith(".css")
            ? "_expo/static/css/[name]-[hash][extname]"
            : "_expo/static/media/[name]-[hash][extname]",
      },
    },
  },
  // The Markdown benchmark lives in the repository's bench/ folder.
  server: { fs: { allow: [".."] } },
  test: {
    // The page's components need a DOM; files that touch none say
    // "@vitest-environment node" on their first line and skip jsdom's start.
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    // Each test's deadline. Fake-timer tests that step through half an hour
    // of polls take well under a second alone but several on a busy runner.
    // Every deadline here follows the suite's one factor (testTime.mjs).
    testTimeout: scaled(30_000),
    hookTimeout: scaled(10_000),
    teardownTimeout: scaled(10_000),
    // A bounded fork pool: CTest reserves this many cores for the run
    // (tests/web/CMakeLists.txt); more workers would starve each other past
    // Vitest's fixed one-minute wait for a worker to start.
    maxWorkers: workers(),
  },
});
