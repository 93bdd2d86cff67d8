import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// The native side embeds dist/ file by file, so every name here is part of that contract: three
// pages, one entry script each, one shared module and one style sheet.
const pages = {
  main: "index.html",
  cook: "cook.html",
  quickadd: "quickadd.html",
};

// Everything that more than one page could need lives in the shared module, so each window loads
// it once from the embedded files and each entry script holds only its own page.
function belongsToSharedModule(id) {
  return (
    id.includes("/node_modules/") ||
    id.includes("/src/lib/") ||
    id.includes("vite/modulepreload-polyfill")
  );
}

export default defineConfig(({ mode }) => ({
  plugins: [svelte({ configFile: false })],
  // The native build keeps the bundler's scratch in its build tree; without it, Vite's own default.
  cacheDir: process.env.PAVLUNE_VITE_CACHE_DIR,
  // Components under test must get Svelte's browser runtime, not the server one Node would pick.
  resolve: mode === "test" ? { conditions: ["browser", "development"] } : undefined,
  build: {
    cssCodeSplit: false,
    sourcemap: false,
    rolldownOptions: {
      input: Object.fromEntries(
        Object.entries(pages).map(([name, file]) => [name, new URL(file, import.meta.url).pathname]),
      ),
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css"))
            ? "assets/lib-[hash].css"
            : "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [{ name: "lib", test: belongsToSharedModule }],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.js"],
  },
}));
