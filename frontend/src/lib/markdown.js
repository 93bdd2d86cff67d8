// The light markdown of the service's answers, turned into HTML. The text is escaped before
// anything else, and the only markup that comes out is the fixed set of tags below, none with an
// attribute, so nothing the service writes can become a link, a script or a style.

const escapeHtml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

const BULLET = /^\s*[-*•]\s+/;
const NUMBERED = /^\s*\d+[.)]\s+/;
const BLOCK_BREAK = /\n{2,}/;

// An italic pair may hold a whole bold pair but must not cut one in two, or the tags would overlap.
const holdsWholeBold = (text) => {
  const tags = text.match(/<\/?strong>/g) ?? [];
  return tags.length % 2 === 0 && tags[0] !== "</strong>";
};

// Bold first, so that the italic rule never sees the asterisks of a bold pair. Neither spans lines.
const inline = (line) =>
  line
    .replace(/\*\*([^\n]+?)\*\*/g, "<strong>$1</strong>")
    .replace(/\*([^\n]+?)\*/g, (pair, text) => (holdsWholeBold(text) ? `<em>${text}</em>` : pair));

function renderList(tag, lines, marker) {
  return `<${tag}>${lines.map((line) => `<li>${inline(line.replace(marker, ""))}</li>`).join("")}</${tag}>`;
}

// One block of escaped text: a bulleted list, a numbered list, or a paragraph.
function renderBlock(block) {
  if (block === "") return "";
  const lines = block.split("\n");
  if (lines.every((line) => BULLET.test(line))) return renderList("ul", lines, BULLET);
  if (lines.every((line) => NUMBERED.test(line))) return renderList("ol", lines, NUMBERED);
  return `<p>${lines.map(inline).join("<br>")}</p>`;
}

const renderBlocks = (text) => escapeHtml(text).split(BLOCK_BREAK).map(renderBlock);

export const renderAnswer = (text) => renderBlocks(text).join("");

// For an answer that grows piece by piece: gives the same blocks as renderAnswer would, but
// renders again only the text after the last finished block, so each piece costs about the size
// of the block it lands in, not the size of the answer. A block is finished once the run of line
// feeds after it has ended, that is once a character other than a line feed follows the run.
export function createAnswerRenderer() {
  let source = "";
  let sealedAt = 0;
  let sealed = [];

  return function render(text) {
    if (!text.startsWith(source)) {
      sealedAt = 0;
      sealed = [];
    }
    source = text;
    const finished = /\n{2,}(?=[^\n])/g;
    finished.lastIndex = sealedAt;
    let start = sealedAt;
    for (let match = finished.exec(text); match; match = finished.exec(text)) {
      sealed.push(...renderBlocks(text.slice(start, match.index)));
      start = match.index + match[0].length;
    }
    sealedAt = start;
    return sealed.concat(renderBlocks(text.slice(sealedAt)));
  };
}
