// SPDX-License-Identifier: MIT
// The plugin's citations from CITATION.cff, in the two formats that jsPsych.getCitations()
// prints (APA and BibTeX), made with Citation.js as jsPsych's own build makes them: the
// plugin itself and each work in the file's references (Baldwin's paper on the illusion).
import { readFileSync } from "node:fs";
import "@citation-js/plugin-cff";
import "@citation-js/plugin-csl";
import "@citation-js/plugin-bibtex";
import { Cite } from "@citation-js/core";

export function citations(cffFile) {
  const items = new Cite(readFileSync(cffFile, "utf8")).data.map(({ _graph, ...item }) =>
    // citeproc takes volume, issue and pages as text only
    Object.fromEntries(Object.entries(item).map(([key, value]) => [key, typeof value === "number" ? String(value) : value])));
  const cite = new Cite(items);
  return {
    apa: cite.format("bibliography", { format: "text", template: "apa", lang: "en-US" }).trim(),
    bibtex: cite.format("bibtex", { format: "text" }).trim(),
  };
}
