// Puts the ask panel into a page of the real program, in place of the page's own content, for the
// ask panel's benchmark, which measures it alone. bench/askPanelBundle.mjs builds it on its own; it is
// never part of the embedded pages.
import { mount } from "svelte";
import AskPanel from "../../src/lib/AskPanel.svelte";

// The panel's searches are noted on the window for the test to read.
export function mountAskPanel(props) {
  document.getElementById("app").hidden = true;
  const page = document.createElement("main");
  page.className = "page";
  page.style.height = "100%";
  const column = document.createElement("div");
  column.style.maxWidth = "760px";
  page.append(column);
  document.body.append(page);
  window.askPanelSearches = [];
  mount(AskPanel, { target: column, props: { ...props, onSearch: (text) => window.askPanelSearches.push(text) } });
}
