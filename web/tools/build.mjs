// SPDX-License-Identifier: MIT
// Builds the plugin: the drawing code as WebAssembly (through the project's CMake build),
// then the ES module, the CommonJS module and the browser builds with the module's bytes
// inside, and the type declarations. Run from web/ (npm run build).
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";
import { citations } from "./citations.mjs";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const root = resolve(web, "..");
const wasmBuild = join(web, "build", "wasm");
const run = (command, args) => execFileSync(command, args, { stdio: "inherit", cwd: web });

run("cmake", [
  "-S", root, "-B", wasmBuild, "-G", "Ninja",
  "-DBALDWIN_WASM=ON",
  `-DCMAKE_TOOLCHAIN_FILE=${join(root, "cmake", "wasm32-wasi.cmake")}`,
  "-DCMAKE_BUILD_TYPE=MinSizeRel",
  "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",
]);
run("cmake", ["--build", wasmBuild]);

const { version } = JSON.parse(readFileSync(join(web, "package.json"), "utf8"));
// The info's citations placeholder becomes the citations of CITATION.cff.
const citationsFromCff = {
  name: "citations-from-cff",
  setup(build) {
    build.onLoad({ filter: /[\\/]src[\\/]index\.ts$/ }, (args) => {
      const source = readFileSync(args.path, "utf8");
      if (!source.includes('"__CITATIONS__"')) throw new Error(`${args.path} has no "__CITATIONS__" placeholder`);
      const text = JSON.stringify(citations(join(web, "CITATION.cff")));
      return { contents: source.replace('"__CITATIONS__"', text), loader: "ts" };
    });
  },
};
const common = {
  entryPoints: [join(web, "src", "index.ts")],
  plugins: [citationsFromCff],
  bundle: true,
  loader: { ".wasm": "binary" },
  target: "es2020",
  sourcemap: true,
  logLevel: "warning",
  banner: { js: `/* @baldwin-illusion/plugin-baldwin-adjustment ${version}, MIT licence */` },
};
// In the browser build jsPsych is the global that jsPsych's own browser build defines,
// as jsPsych's plugins expect it.
const jspsychGlobal = {
  name: "jspsych-global",
  setup(build) {
    build.onResolve({ filter: /^jspsych$/ }, () => ({ path: "jspsych", namespace: "jspsych-global" }));
    build.onLoad({ filter: /.*/, namespace: "jspsych-global" }, () => ({
      contents: "module.exports = jsPsychModule;",
      loader: "js",
    }));
  },
};
const browser = { ...common, format: "iife", globalName: "jsPsychBaldwinAdjustment", plugins: [citationsFromCff, jspsychGlobal],
  footer: { js: "jsPsychBaldwinAdjustment = jsPsychBaldwinAdjustment.default;" } };
// The session (journal, saving as you go, resuming) is a module of its own beside the plugin.
const session = { ...common, entryPoints: [join(web, "src", "session", "index.ts")], plugins: [] };
await Promise.all([
  esbuild.build({ ...session, format: "esm", outfile: join(web, "dist", "session.js") }),
  esbuild.build({ ...session, format: "cjs", outfile: join(web, "dist", "session.cjs") }),
  esbuild.build({ ...session, format: "iife", globalName: "BaldwinSession", minify: true, outfile: join(web, "dist", "session.browser.min.js") }),
  esbuild.build({ ...common, format: "esm", external: ["jspsych"], outfile: join(web, "dist", "index.js") }),
  esbuild.build({ ...common, format: "cjs", external: ["jspsych"], outfile: join(web, "dist", "index.cjs") }),
  esbuild.build({ ...browser, outfile: join(web, "dist", "index.browser.js") }),
  esbuild.build({ ...browser, minify: true, outfile: join(web, "dist", "index.browser.min.js") }),
]);
run(process.execPath, [join(web, "node_modules", "typescript", "bin", "tsc"), "-p", web]);

// The package carries the project's licence.
copyFileSync(join(root, "LICENSE"), join(web, "LICENSE"));

// The example experiment carries what it loads, so that its folder alone can be uploaded.
const lib = join(web, "example", "lib");
mkdirSync(lib, { recursive: true });
const copies = {
  "jspsych.js": "node_modules/jspsych/dist/index.browser.min.js",
  "jspsych.css": "node_modules/jspsych/css/jspsych.css",
  "plugin-instructions.js": "node_modules/@jspsych/plugin-instructions/dist/index.browser.min.js",
  "plugin-fullscreen.js": "node_modules/@jspsych/plugin-fullscreen/dist/index.browser.min.js",
  "plugin-html-button-response.js": "node_modules/@jspsych/plugin-html-button-response/dist/index.browser.min.js",
  "plugin-survey-text.js": "node_modules/@jspsych/plugin-survey-text/dist/index.browser.min.js",
  "plugin-virtual-chinrest.js": "node_modules/@jspsych/plugin-virtual-chinrest/dist/index.browser.min.js",
  "plugin-baldwin-adjustment.js": "dist/index.browser.min.js",
  "baldwin-session.js": "dist/session.browser.min.js",
  "chart.js": "node_modules/chart.js/dist/chart.umd.min.js",
  "chartjs-chart-error-bars.js": "node_modules/chartjs-chart-error-bars/build/index.umd.min.js",
};
for (const [name, from] of Object.entries(copies)) copyFileSync(join(web, from), join(lib, name));
