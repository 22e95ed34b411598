// The caller's page in a real browser: a joust played to its award and the
// files it leaves, what the page sends for keys, the screen's shape and font,
// and a page closed mid-game.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import * as h from "./harness.mjs";

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { if (browser) await h.closeBrowser(browser); });

async function openPage(server) {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 560 });
  // Every WebSocket frame either way, as the browser's network layer saw it.
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  const frames = { sent: [], received: [] };
  cdp.on("Network.webSocketFrameSent", (e) => frames.sent.push(e.response));
  cdp.on("Network.webSocketFrameReceived", (e) => frames.received.push(e.response));
  await page.goto(server.url);
  const glyphs = new Set();
  const read = async () => {
    const text = await h.screen(page);
    for (const c of text) if (c.codePointAt(0) > 0x7e) glyphs.add(c.codePointAt(0));
    return text;
  };
  const waitFor = async (text, what) => { await h.waitForScreen(page, text, what); await read(); };
  return { page, frames, glyphs, read, waitFor, key: (k) => page.keyboard.type(k) };
}

function sentBytes(frames) {
  return frames.sent.map((f) => Buffer.from(f.payloadData, f.opcode === 2 ? "base64" : "utf8"));
}

// The font's characters, from fontconfig's own reading of the file served.
function fontCharset(file) {
  const ranges = execFileSync("fc-query", ["--format=%{charset}", file], { encoding: "utf8" }).trim().split(/\s+/);
  return ranges.map((r) => r.split("-").map((x) => parseInt(x, 16))).map(([a, b]) => [a, b ?? a]);
}

async function quitFromArena(p) {
  await p.key(" ");
  await p.waitFor("(J,S,Q)", "the arena after <MORE>");
  await p.key("Q");
  await p.waitFor("(D,M,T,Q)", "back in the Training Grounds");
  await p.key("Q");
}

test("a joust played to its award in the browser; quit; PLAYER.DAT and VARN.DAT as the screen said", async () => {
  // The joust is a coin toss seeded from the clock: a fresh installation a
  // try until one is won, each try's files checked as well.
  let won = false;
  for (let attempt = 0; attempt < 16 && !won; attempt++) {
    const install = h.installation("joust");
    const server = await h.startServer(install);
    try {
      const before = h.record(install, 0);
      const p = await openPage(server);
      await p.waitFor("(D,M,T,Q)", "the Training Grounds");
      const gold = await h.joust(p.key, p.read, p.waitFor);
      const shot = await p.page.screenshot();
      await quitFromArena(p);
      const ended = await h.waitForClose(p.page, "Q quits");
      assert.equal(ended.code, 1000, "the door's end closes the WebSocket cleanly");
      assert.match(ended.notice, /game has ended/);
      await h.until(() => server.err.includes("node 1: the door ended (exit 0)"), "the door to end");
      const afterwards = h.record(install, 0);
      assert.equal(afterwards.size, before.size, "PLAYER.DAT keeps its size");
      assert.equal(afterwards.gold, before.gold + gold, "the award shown is the award saved");
      const rest = (r) => Buffer.concat([r.bytes.subarray(0, h.GOLD), r.bytes.subarray(h.GOLD + 4)]);
      assert.deepEqual(rest(afterwards), rest(before), "nothing but the gold changed");
      assert.ok(h.visited(install, 0), "the quit is marked in VARN.DAT");
      assert.ok(!h.visited(install, 1), "no other player is marked");
      assert.ok(!fs.existsSync(path.join(install.lord, "INFO.1")), "the node's INFO.1 is gone with its door");
      won = gold > 0;
      if (won) {
        for (const f of p.frames.sent) assert.equal(f.opcode, 2, "every frame the page sends is binary");
        for (const f of p.frames.received) assert.equal(f.opcode, 2, "every frame the page gets is binary");
        // Every glyph the game drew is in the page's font, but for the box and
        // block characters that xterm.js draws itself.
        const charset = fontCharset(path.join("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
        const missing = [...p.glyphs].filter((c) => !(c >= 0x2500 && c <= 0x259f)
          && !charset.some(([a, b]) => c >= a && c <= b));
        assert.deepEqual(missing.map((c) => c.toString(16)), [], "glyphs the font lacks");
        assert.ok([...p.glyphs].some((c) => c >= 0x2580 && c <= 0x259f), "the joust picture's blocks were seen");
        // VARN_WEB_SHOTS=DIR keeps the page's picture (the README's).
        if (process.env.VARN_WEB_SHOTS) fs.writeFileSync(path.join(process.env.VARN_WEB_SHOTS, "caller-page.png"), shot);
      }
      await p.page.close();
    } finally {
      await h.stopServer(server);
      fs.rmSync(install.dir, { recursive: true, force: true });
    }
  }
  assert.ok(won, "16 jousts lost in a row");
});

test("the page: 24 rows, no scrollbar, the font loaded, keys as the door takes them", async () => {
  const install = h.installation("keys");
  const server = await h.startServer(install);
  try {
    const p = await openPage(server);
    await p.waitFor("(D,M,T,Q)", "the Training Grounds");
    const shape = await p.page.evaluate(() => {
      const term = window.varnLine.terminal;
      const viewport = document.querySelector(".xterm-viewport");
      const bars = [...document.querySelectorAll(".xterm .scrollbar")].filter((e) => e.offsetWidth > 0);
      return { rows: term.rows, cols: term.cols, scrollback: term.options.scrollback,
        scrolls: viewport ? viewport.scrollHeight > viewport.clientHeight + 1 : false, bars: bars.length,
        font: document.fonts.check("16px VarnTerminal") };
    });
    assert.deepEqual(shape, { rows: 24, cols: 80, scrollback: 0, scrolls: false, bars: 0, font: true });

    const sentBefore = p.frames.sent.length;
    for (const k of ["F1", "F10", "ArrowUp"]) await p.page.keyboard.press(k);
    await p.page.keyboard.press("Backspace");
    await p.page.keyboard.press("Enter");
    await h.until(() => p.frames.sent.length >= sentBefore + 2, "the page to send the erase key and Enter");
    const sent = sentBytes({ sent: p.frames.sent.slice(sentBefore) });
    assert.deepEqual(sent.map((b) => [...b]), [[0x08], [0x0d]],
      "F-keys and arrows are not sent; the erase key goes as BS, Enter as CR");

    // A hang-up seen from the page: the door's end tells the caller so.
    server.child.kill("SIGTERM");
    const ended = await h.waitForClose(p.page, "the server stopping");
    assert.ok(ended.notice.length > 0, "a notice is shown when the line closes");
    await p.page.close();
  } finally {
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});

test("a page closed mid-game: the door takes its carrier-lost ending, the files stay whole", async () => {
  const install = h.installation("hangup");
  const server = await h.startServer(install);
  try {
    const before = fs.readFileSync(path.join(install.lord, "PLAYER.DAT"));
    const p = await openPage(server);
    await p.waitFor("(D,M,T,Q)", "the Training Grounds");
    const gold = await h.joust(p.key, p.read, p.waitFor);
    await p.key(" ");
    await p.waitFor("(J,S,Q)", "the arena after <MORE>");
    await p.page.close();  // the caller is gone mid-session
    await h.until(() => /node 1: the door ended/.test(server.err), "the door to end");
    assert.match(server.err, /node 1: Carrier Dropped, returning to BBS\./);
    assert.match(server.err, /node 1: the door ended \(exit 0\)/);
    const afterwards = fs.readFileSync(path.join(install.lord, "PLAYER.DAT"));
    assert.equal(afterwards.length, before.length, "PLAYER.DAT whole");
    assert.equal(afterwards.readInt32LE(h.GOLD), before.readInt32LE(h.GOLD) + gold, "the award made is kept");
    assert.deepEqual(afterwards.subarray(h.RECORD_SIZE), before.subarray(h.RECORD_SIZE), "other records untouched");
    assert.ok(!h.visited(install, 0), "no quit, no mark: the player may come back today");
    assert.equal(server.child.exitCode, null, "varn-web serves on");
  } finally {
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});
