// 32 callers at once on one installation, each a WebSocket speaking as the
// page does (binary frames, the play target): every joust's award lands, a
// player already in the Training Grounds is turned away, and websockify and
// every door end cleanly.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import * as h from "./harness.mjs";

const CALLERS = Number(process.env.VARN_WEB_CALLERS || 32);
const CLASS = 179;

// A caller's line: the door's UTF-8 bytes as text, and waits on what it shows.
class Caller {
  constructor(url) {
    this.text = "";
    this.closed = null;
    this.socket = new h.WebSocket(url.replace(/^http/, "ws") + "websockify?token=play", ["binary"]);
    this.opened = new Promise((resolve, reject) => {
      this.socket.on("open", resolve);
      this.socket.on("error", reject);
    });
    this.socket.on("error", (error) => { this.error = error; });
    this.socket.on("message", (data, binary) => {
      if (!binary) this.text += "\u0000text frame\u0000";
      this.text += data.toString("utf8");
    });
    this.ended = new Promise((resolve) => this.socket.on("close", (code) => { this.closed = code; resolve(code); }));
  }

  key(k) { this.socket.send(Buffer.from(k, "utf8"), { binary: true }); }

  async waitFor(text, from, what) {
    await h.until(() => this.text.indexOf(text, from) >= 0 || this.closed !== null, what, 60000);
    if (this.text.indexOf(text, from) < 0) throw new Error(`${what}: the line closed; it showed:\n${this.text}`);
    return this.text.indexOf(text, from) + text.length;
  }

  // D, J, the aim, the result, past <MORE>, Q twice: the gold won (0 for a
  // loss). Callers at the same moment draw the same number, so they aim both
  // ways: some win whatever it is.
  async playJoust(aim) {
    let at = await this.waitFor("(D,M,T,Q)", 0, "the Training Grounds");
    this.key("D");
    at = await this.waitFor("(J,S,Q)", at, "the arena");
    this.key("J");
    at = await this.waitFor("ight: ", at, "the joust");
    this.key(aim);
    at = await this.waitFor("<MORE>", at, "the joust's result");
    const result = this.text.slice(0, at).replace(/\x1b\[[\d;]*m/g, "");
    const award = /Your award is\s*([\d,]+) gold/.exec(result.slice(result.lastIndexOf(aim === "L" ? "Left" : "Right")));
    if (!award && !result.includes("Tough luck")) throw new Error(`no joust result:\n${result}`);
    this.key(" ");
    at = await this.waitFor("(J,S,Q)", at, "the arena again");
    this.key("Q");
    await this.waitFor("(D,M,T,Q)", at, "the Training Grounds again");
    this.key("Q");
    return award ? Number(award[1].replace(/,/g, "")) : 0;
  }
}

test(`${CALLERS} callers at once through varn-web: awards land, one session a player, all ends cleanly`, async () => {
  const install = h.installation("many");
  // The fixture: the first 32 players made Death Knights, so each one jousts.
  const players = path.join(install.lord, "PLAYER.DAT");
  const data = fs.readFileSync(players);
  for (let i = 0; i < CALLERS; i++) data[i * h.RECORD_SIZE + CLASS] = 1;
  fs.writeFileSync(players, data);
  const server = await h.startServer(install, ["--player", `0-${CALLERS - 1}`, "--nodes", `1-${CALLERS + 2}`]);
  try {
    const before = fs.readFileSync(players);
    const callers = Array.from({ length: CALLERS }, () => new Caller(server.url));
    await Promise.all(callers.map((c) => c.opened));
    await Promise.all(callers.map((c) => c.waitFor("? : ", 0, "the Training Grounds' prompt")));
    const names = callers.map((c) => /Your Command, ([^?]+)\?/.exec(c.text.replace(/\x1b\[[\d;]*m/g, ""))[1]);
    assert.equal(new Set(names).size, CALLERS, "each caller plays a player of its own");

    // Every player is in the Training Grounds: one more connection is given
    // one of them, and the door turns it away.
    const extra = new Caller(server.url);
    const refused = await extra.waitFor("You are out on the field already", 0, "the second session of a player");
    await extra.waitFor("<MORE>", refused, "the refusal's pause");
    extra.key(" ");
    assert.equal(await extra.ended, 1000);
    const doorLines = (server.err.match(/is playing; watch at/g) || []).length;
    assert.equal(doorLines, CALLERS + 1);

    const gold = await Promise.all(callers.map((c, i) => c.playJoust("LR"[i % 2])));
    const codes = await Promise.all(callers.map((c) => c.ended));
    assert.deepEqual(codes, Array(CALLERS).fill(1000), "every line closed cleanly at the door's end");
    for (const c of callers) assert.ok(!c.text.includes("\u0000text frame\u0000"), "only binary frames came");
    await h.until(() => (server.err.match(/the door ended \(exit 0\)/g) || []).length === CALLERS + 1,
      "every door to end with exit 0");

    const after = fs.readFileSync(players);
    assert.equal(after.length, before.length);
    for (let i = 0; i < CALLERS; i++) {
      const index = names.indexOf(before.subarray(i * h.RECORD_SIZE + 1, i * h.RECORD_SIZE + 1
        + before[i * h.RECORD_SIZE]).toString("latin1"));
      assert.ok(index >= 0, `player ${i} played`);
      assert.equal(after.readInt32LE(i * h.RECORD_SIZE + h.GOLD),
        before.readInt32LE(i * h.RECORD_SIZE + h.GOLD) + gold[index], `player ${i}: the award shown is saved`);
      assert.ok(h.visited(install, i), `player ${i}: the quit is marked`);
    }
    assert.ok(gold.some((g) => g > 0), "some joust was won");
    assert.deepEqual(after.subarray(CALLERS * h.RECORD_SIZE), before.subarray(CALLERS * h.RECORD_SIZE));

    // Every connection's handler has ended: websockify alone is left.
    await h.until(() => h.processesOf(server.child.pid).length === 1, "websockify's handlers to end");
    const left = h.processesOf(server.child.pid);
    assert.match(h.commandLine(left[0]).join(" "), /websockify/);
    const { code } = await h.stopServer(server);
    assert.equal(code, 0);
    assert.ok(!h.alive(left[0]), "websockify stopped with varn-web");
  } finally {
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});
