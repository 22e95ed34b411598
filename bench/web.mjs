#!/usr/bin/env node
// The browser path beside a plain Telnet caller, in one run:
//  - key to whole answer screen (Training Grounds <-> Death Knight Arena, keys
//    50-250 ms apart so the node is asleep when each comes): a key typed into
//    the page's xterm.js until the screen's prompt is parsed into its buffer,
//    and until the WebSocket frame with it arrived; a WebSocket client in
//    Node through websockify (no browser); a raw TCP client to socat
//    TCP-LISTEN,fork 'EXEC:varn 1 --line=telnet:0 --charset=utf8'.
//  - the memory websockify adds a connection (PSS of websockify and its
//    handlers, 16 callers connected less none), beside socat's (the same).
//
//     node bench/web.mjs [KEYS]      (needs what tests/web needs, and socat)
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import * as h from "../tests/web/harness.mjs";

const KEYS = Number(process.argv[2] || 100);
const HELD = 16;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pause = () => sleep(50 + Math.random() * 200);
const SCREENS = [["D", "(J,S,Q)"], ["Q", "(D,M,T,Q)"]];

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99), n: s.length };
}

function pss(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}
const pssOf = (pids) => pids.reduce((sum, pid) => sum + pss(pid), 0);

// A stream of the door's bytes; resolves when the answer to a key is whole
// (its marker, then the prompt after it).
class Stream {
  constructor() { this.text = ""; this.waiting = null; }
  feed(chunk) {
    this.text += chunk;
    if (this.waiting && this.done(this.waiting.marker)) {
      const w = this.waiting;
      this.waiting = null;
      w.resolve(performance.now());
    }
  }
  done(marker) {
    const at = this.text.indexOf(marker, this.from);
    return at >= 0 && this.text.indexOf("? : ", at) >= 0;
  }
  next(marker) {
    this.from = this.text.length;
    return new Promise((resolve) => { this.waiting = { marker, resolve }; });
  }
}

async function keyLoop(stream, send) {
  const times = [];
  for (let i = 0; i < KEYS; i++) {
    const [key, marker] = SCREENS[i % 2];
    await pause();
    const answered = stream.next(marker);
    const t0 = performance.now();
    send(key);
    times.push((await answered) - t0);
  }
  return stats(times);
}

async function browserPath(server) {
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await h.waitForScreen(page, "? : ", "the Training Grounds");
    await sleep(500);
    // Measured inside the page: the key goes in as typed (xterm.js's input),
    // the frame's arrival and the parse into the buffer are timed there.
    return await page.evaluate(async (keys, screens) => {
      const term = window.varnLine.terminal;
      const screen = () => window.varnScreenText();
      const whole = (marker) => { const s = screen(); return s.includes(marker) && s.includes("? :"); };
      const frame = [];
      const parsed = [];
      for (let i = 0; i < keys; i++) {
        const [key, marker] = screens[i % 2];
        await new Promise((r) => setTimeout(r, 50 + Math.random() * 200));
        const t0 = performance.now();
        window.varnLine.frameAt = null;
        const tParsed = await new Promise((resolve) => {
          const d = term.onWriteParsed(() => { if (whole(marker)) { d.dispose(); resolve(performance.now()); } });
          term.input(key, true);
        });
        frame.push(window.varnLine.frameAt - t0);
        parsed.push(tParsed - t0);
      }
      return { frame, parsed };
    }, KEYS, SCREENS);
  } finally {
    await h.closeBrowser(browser);
  }
}

async function websocketPath(server) {
  const stream = new Stream();
  const socket = new h.WebSocket(`ws://127.0.0.1:${server.port}/websockify?token=play`, ["binary"]);
  socket.on("message", (d) => stream.feed(d.toString("utf8")));
  await new Promise((r) => socket.on("open", r));
  await h.until(() => stream.text.includes("? : "), "the Training Grounds");
  await sleep(500);
  const result = await keyLoop(stream, (k) => socket.send(Buffer.from(k)));
  socket.close(1000);
  return result;
}

async function startSocat(install) {
  const port = await h.freePort();
  const socat = spawn("socat", [`TCP-LISTEN:${port},bind=127.0.0.1,reuseaddr,fork`,
    `EXEC:${path.join(install.game, "varn")} 1 --line=telnet\\:0 --charset=utf8`],
  { cwd: install.lord, stdio: "ignore" });
  await h.until(() => fs.readFileSync("/proc/net/tcp", "utf8").includes(
    `:${port.toString(16).toUpperCase().padStart(4, "0")} 00000000:0000 0A`), "socat to listen");
  return { socat, port };
}

async function telnetPath(port) {
  const stream = new Stream();
  const socket = net.connect(port, "127.0.0.1");
  socket.setNoDelay(true);
  socket.on("data", (d) => stream.feed(d.toString("latin1")));
  await h.until(() => stream.text.includes("? : "), "the Training Grounds over Telnet");
  await sleep(500);
  const result = await keyLoop(stream, (k) => socket.write(k));
  socket.destroy();
  return result;
}

// PSS of a server's processes with HELD callers connected, less none.
async function memoryPerConnection(rootPid, open, filter) {
  await sleep(500);
  const idle = pssOf(h.processesOf(rootPid).filter(filter).concat([rootPid].filter(filter)));
  const lines = [];
  for (let i = 0; i < HELD; i++) lines.push(await open());
  await sleep(2500);
  const pids = h.processesOf(rootPid).filter(filter).concat([rootPid].filter(filter));
  const held = pssOf(pids);
  for (const close of lines) close();
  return { perConnection: (held - idle) / HELD, idle, held, processes: pids.length };
}

const fmt = (x) => `${x.toFixed(2)} ms`;

async function main() {
  const install = h.installation("bench", []);
  const players = path.join(install.lord, "PLAYER.DAT");
  const data = fs.readFileSync(players);
  for (let i = 0; i < HELD; i++) data[i * h.RECORD_SIZE + 179] = 1;
  fs.writeFileSync(players, data);
  const server = await h.startServer(install, ["--player", `0-${HELD - 1}`, "--nodes", `1-${HELD + 2}`]);
  const other = h.installation("bench-telnet", []);
  const { socat, port } = await startSocat(other);
  try {
    const page = await browserPath(server);
    const ws = await websocketPath(server);
    const telnet = await telnetPath(port);
    const parsed = stats(page.parsed);
    const frame = stats(page.frame);
    const isWebsockify = (pid) => h.commandLine(pid).join(" ").includes("websockify");
    const wsMemory = await memoryPerConnection(server.child.pid, async () => {
      const s = new h.WebSocket(`ws://127.0.0.1:${server.port}/websockify?token=play`, ["binary"]);
      s.on("error", () => {});
      await new Promise((r) => s.on("open", r));
      return () => s.close(1000);
    }, isWebsockify);
    const isSocat = (pid) => h.commandLine(pid)[0] === "socat";
    const socatMemory = await memoryPerConnection(socat.pid, async () => {
      const s = net.connect(port, "127.0.0.1");
      await new Promise((r) => s.on("connect", r));
      return () => s.destroy();
    }, isSocat);
    console.log(`| what (${KEYS} keys, 50-250 ms apart) | median | p99 |`);
    console.log("|---|---:|---:|");
    console.log(`| browser: key typed in the page to the answer screen parsed into xterm.js's buffer | ${fmt(parsed.median)} | ${fmt(parsed.p99)} |`);
    console.log(`| browser: key typed in the page to the answer's first WebSocket frame | ${fmt(frame.median)} | ${fmt(frame.p99)} |`);
    console.log(`| WebSocket client (Node, ws) through websockify, key to whole answer | ${fmt(ws.median)} | ${fmt(ws.p99)} |`);
    console.log(`| plain Telnet caller (raw TCP) through socat, key to whole answer | ${fmt(telnet.median)} | ${fmt(telnet.p99)} |`);
    console.log(`| ratio, browser screen / Telnet | ${(parsed.median / telnet.median).toFixed(1)} | ${(parsed.p99 / telnet.p99).toFixed(1)} |`);
    console.log();
    console.log(`| memory a connection adds (PSS, ${HELD} callers held) | KiB |`);
    console.log("|---|---:|");
    console.log(`| websockify (its handler process a connection; ${wsMemory.idle} KiB idle) | ${wsMemory.perConnection.toFixed(0)} |`);
    console.log(`| socat fork (its process a connection; ${socatMemory.idle} KiB idle) | ${socatMemory.perConnection.toFixed(0)} |`);
  } finally {
    socat.kill("SIGTERM");
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
    fs.rmSync(other.dir, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
