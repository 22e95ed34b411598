// The sysop's watch page on a node's sysop view: the caller's screen and the
// status line, read-only until asked, then the console's F-keys; and who may
// open it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import * as h from "./harness.mjs";

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { if (browser) await h.closeBrowser(browser); });

async function open(url, rows = 25) {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: rows > 24 ? 600 : 560 });
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  const sent = [];
  cdp.on("Network.webSocketFrameSent", (e) => sent.push(e.response));
  await page.goto(url);
  return { page, sent };
}

const statusLine = async (page) => (await h.screen(page)).split("\n")[24] || "";
const minutesLeft = (line) => Number((/(\d+):\d\d\s*$/.exec(line) || [])[1]);

test("the watch page shows the caller's screen and status line; types only when asked; F1, F2's chat, F8 and F10 work", async () => {
  const install = h.installation("watch");
  const server = await h.startServer(install);
  try {
    const before = fs.readFileSync(path.join(install.lord, "PLAYER.DAT"));
    const caller = await open(server.url);
    await h.waitForScreen(caller.page, "(D,M,T,Q)", "the caller's Training Grounds");
    await h.until(() => server.watch["1"], "varn-web to print node 1's watch address");
    const watch = await open(server.watch["1"]);
    await h.waitForScreen(watch.page, "(D,M,T,Q)", "the watch page's copy of the Training Grounds");
    await h.until(async () => /SIR ALDRIC .*Node 1 .*\d+:\d\d/.test(await statusLine(watch.page)), "the status line");
    assert.equal(await watch.page.evaluate(() => window.varnLine.terminal.rows), 25);

    await caller.page.keyboard.type("D");
    await h.waitForScreen(watch.page, "(J,S,Q)", "the caller's key seen on the watch page");
    // VARN_WEB_SHOTS=DIR keeps the page's picture (the README's).
    if (process.env.VARN_WEB_SHOTS) {
      await watch.page.screenshot({ path: path.join(process.env.VARN_WEB_SHOTS, "watch-page.png") });
    }

    // Read-only: keys typed on the watch page go nowhere.
    await watch.page.focus(".xterm-helper-textarea");
    await watch.page.keyboard.type("Q");
    await watch.page.keyboard.press("F10");
    assert.deepEqual(watch.sent, [], "a read-only watch sends nothing");
    assert.equal((await h.lineState(caller.page)).state, "open");

    await watch.page.click("#type");
    await watch.page.focus(".xterm-helper-textarea");
    await watch.page.keyboard.press("F1");  // the status line's help
    await h.until(async () => (await statusLine(watch.page)).includes("F10=Eject"), "F1's help on the status line");
    await watch.page.keyboard.press("F2");  // chat: the sysop's keys reach the caller's screen
    await h.waitForScreen(caller.page, "The SYSOP wants to chat with you.", "F2's chat on the caller's page");
    await watch.page.keyboard.type("hello");
    await h.waitForScreen(caller.page, "\u00bbhello", "the sysop's words on the caller's page");
    await watch.page.keyboard.press("Escape");
    // The chat's end redraws the caller's screen without it. (Only then the
    // next key: an Escape followed at once by an F-key's sequence is one key.)
    await h.until(async () => !(await h.screen(caller.page)).includes("The SYSOP wants to chat"),
      "Escape to end the chat");
    await h.waitForScreen(caller.page, "(J,S,Q)", "the arena redrawn after the chat");
    const minutes = minutesLeft(await statusLine(watch.page));
    await watch.page.keyboard.press("F8");  // five minutes less
    await h.until(async () => minutesLeft(await statusLine(watch.page)) <= minutes - 4, "F8 to take time");
    await watch.page.keyboard.press("F10");  // eject the caller
    await h.waitForScreen(watch.page, "The SYSOP has terminated the game", "F10's eject");
    const ended = await h.waitForClose(caller.page, "the ejected caller's line");
    assert.equal(ended.code, 1000);
    assert.match(ended.notice, /game has ended/);
    await h.until(() => server.err.includes("node 1: the door ended (exit 0)"), "the door to end");
    assert.deepEqual(fs.readFileSync(path.join(install.lord, "PLAYER.DAT")), before, "an eject pays nothing");
    assert.ok(!h.visited(install, 0), "an ejected player is not marked");
  } catch (error) {
    throw new Error(`${error.message}\nvarn-web said:\n${server.err}`);
  } finally {
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});

test("a watch needs the key varn-web printed; the node's socket is its user's alone", async () => {
  const install = h.installation("watchkey");
  const server = await h.startServer(install, ["--nodes", "3-4"]);
  try {
    const caller = await open(server.url);
    await h.waitForScreen(caller.page, "(D,M,T,Q)", "the caller's Training Grounds");
    await h.until(() => server.watch["3"], "varn-web to print node 3's watch address");
    const good = new URL(server.watch["3"]);
    const key = new URLSearchParams(good.hash.slice(1)).get("key");
    const wrong = key.replace(/^./, (c) => (c === "0" ? "1" : "0"));
    for (const fragment of [`node=3&key=${wrong}`, `node=4&key=${key}`, `node=9&key=${key}`, "node=3"]) {
      const watch = await open(`${server.url}watch.html#${fragment}`);
      if (fragment === "node=3") {
        await h.until(async () => (await h.lineState(watch.page)).notice, "the page's notice");
        assert.match((await h.lineState(watch.page)).notice, /address varn-web printed/);
      } else {
        const state = await h.waitForClose(watch.page, fragment);
        assert.notEqual(state.code, 1000, `${fragment}: refused, not opened`);
        assert.match(state.notice, /could not be reached|turned this page away/);
        assert.doesNotMatch(await h.screen(watch.page), /Training Grounds/, `${fragment}: nothing shown`);
      }
      await watch.page.close();
    }
    // The node's socket stays its user's only, in a folder only its user opens.
    const door = h.processesOf(server.child.pid).find((pid) => h.commandLine(pid)[1] === "3");
    const option = h.commandLine(door).find((a) => a.startsWith("--sysop-view="));
    const socket = option.slice("--sysop-view=".length);
    assert.equal(fs.statSync(socket).mode & 0o777, 0o600);
    assert.equal(fs.statSync(path.dirname(socket)).mode & 0o777, 0o700);
  } finally {
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});
