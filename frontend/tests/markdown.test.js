import { describe, expect, it } from "vitest";
import { createAnswerRenderer, renderAnswer } from "../src/lib/markdown.js";

describe("renderAnswer", () => {
  it.each([
    ["plain text", "<p>plain text</p>"],
    ["a **bold** and *italic* word", "<p>a <strong>bold</strong> and <em>italic</em> word</p>"],
    ["**a** b **c**", "<p><strong>a</strong> b <strong>c</strong></p>"],
    ["***both***", "<p><strong>*both</strong>*</p>"],
    ["*around **bold** text*", "<p><em>around <strong>bold</strong> text</em></p>"],
    ["**a *b** c*", "<p><strong>a *b</strong> c*</p>"],
    ["** spaced ** and ****", "<p><strong> spaced </strong> and <em>*</em>*</p>"],
    ["*open\nclosed*", "<p>*open<br>closed*</p>"],
    ["- eggs\n- *flour*", "<ul><li>eggs</li><li><em>flour</em></li></ul>"],
    ["  * one\n• two", "<ul><li>one</li><li>two</li></ul>"],
    ["1. heat\n2) stir", "<ol><li>heat</li><li>stir</li></ol>"],
    ["10.  ten\n3. three", "<ol><li>ten</li><li>three</li></ol>"],
    ["- a list line\nthen a plain line", "<p>- a list line<br>then a plain line</p>"],
    ["-not a bullet", "<p>-not a bullet</p>"],
    ["1.5 cups", "<p>1.5 cups</p>"],
    ["first\n\nsecond\n\n\n\n- third", "<p>first</p><p>second</p><ul><li>third</li></ul>"],
    ["\n\nafter a break\n\n", "<p>after a break</p>"],
    ["one\ntwo", "<p>one<br>two</p>"],
    ["", ""],
  ])("%j", (text, html) => expect(renderAnswer(text)).toBe(html));
});

describe("renderAnswer with hostile text", () => {
  it.each([
    ["<img src=x onerror=alert(1)>", "<p>&lt;img src=x onerror=alert(1)&gt;</p>"],
    ["<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"],
    ['"quotes" and \'apostrophes\'', "<p>\"quotes\" and 'apostrophes'</p>"],
    ["&lt;b&gt; stays text", "<p>&amp;lt;b&amp;gt; stays text</p>"],
    ["[click](javascript:alert(1))", "<p>[click](javascript:alert(1))</p>"],
    ["**<b onclick=x>**", "<p><strong>&lt;b onclick=x&gt;</strong></p>"],
    ["- <a href=javascript:alert(1)>x</a>", "<ul><li>&lt;a href=javascript:alert(1)&gt;x&lt;/a&gt;</li></ul>"],
  ])("%j", (text, html) => expect(renderAnswer(text)).toBe(html));

  it("puts out only its own tags, without attributes, each closed in the order opened", () => {
    const nasty = [
      "<iframe srcdoc='<script>x</script>'>",
      '<svg onload="x">**b**</svg>',
      "*</em><script>*",
      "1. <style>*{}</style>\n2. **</li></ol><img src=x>**",
      "\u0000<\u2028>\ud83c",
      "***x*** *a **b* c** **d *e** f*",
    ];
    for (const text of nasty) {
      const open = [];
      for (const [tag, closing, name] of renderAnswer(text).matchAll(/<(\/?)([^>]*)>/g)) {
        expect(name, tag).toMatch(/^(p|br|ul|ol|li|strong|em)$/);
        if (name === "br") continue;
        if (closing) expect(open.pop(), `${tag} in ${text}`).toBe(name);
        else open.push(name);
      }
      expect(open).toEqual([]);
    }
  });
});

describe("createAnswerRenderer", () => {
  const ANSWER = "Start **here**.\n\n- one\n- *two*\n\n\n1. a\n2. b\n\nlast line\nwith a break\n\n";

  it("gives the same blocks as rendering the whole text, wherever the pieces end", () => {
    const wrong = [];
    for (let a = 0; a <= ANSWER.length; a++)
      for (let b = a; b <= ANSWER.length; b += 3) {
        const render = createAnswerRenderer();
        render(ANSWER.slice(0, a));
        render(ANSWER.slice(0, b));
        if (render(ANSWER).join("") !== renderAnswer(ANSWER)) wrong.push([a, b]);
      }
    expect(wrong).toEqual([]);
  });

  it("keeps finished blocks as they were, and starts again for a text that is not a continuation", () => {
    const render = createAnswerRenderer();
    const first = render("one\n\ntw");
    const second = render("one\n\ntwo\n\nthree");
    expect(second[0]).toBe(first[0]);
    expect(second).toEqual(["<p>one</p>", "<p>two</p>", "<p>three</p>"]);
    expect(render("other").join("")).toBe("<p>other</p>");
  });
});
