// varn-web as a process: it stops everything it started however it ends, it
// serves only its pages, the caller cannot pick a node or a player, settings
// that cannot work are refused at start, and the installed copy finds its pages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import * as h from "./harness.mjs";

function connect(server, query = "token=play") {
  const socket = new h.WebSocket(`ws://127.0.0.1:${server.port}/websockify?${query}`, ["binary"]);
  const line = { socket, text: "", closed: null };
  socket.on("message", (d) => { line.text += d.toString("utf8"); });
  socket.on("error", () => {});
  line.ended = new Promise((resolve) => socket.on("close", (code) => { line.closed = code; resolve(code); }));
  return line;
}

// A GET of the path as given (no URL clean-up of "..").
function get(url) {
  const { hostname, port, pathname } = new URL(url);
  const raw = url.slice(url.indexOf(pathname, url.indexOf("//") + 2));
  return new Promise((resolve, reject) => {
    http.get({ host: hostname, port, path: raw }, (res) => {
      let body = "";
      res.on("data", (d) => { body += d; });
      res.on("end", () => resolve({ status: res.statusCode, body }));
    }).on("error", reject);
  });
}

// The state folder varn-web made, from the sysop view its door was given.
function stateOf(pids) {
  for (const pid of pids) {
    const option = h.commandLine(pid).find((a) => a.startsWith("--sysop-view="));
    if (option) return path.dirname(option.slice("--sysop-view=".length));
  }
  return null;
}

const endings = [
  { how: "SIGTERM to varn-web", code: 0, stop: (s) => s.child.kill("SIGTERM") },
  { how: "SIGINT to varn-web", code: 0, stop: (s) => s.child.kill("SIGINT") },
  {
    how: "websockify killed", code: 1, stop: (s, pids) => {
      const websockify = pids.find((pid) => h.commandLine(pid).join(" ").includes("websockify")
        && fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1] === String(s.child.pid));
      process.kill(websockify, "SIGKILL");
    },
  },
  // Killed outright, varn-web's children are each sent SIGTERM at once: the door
  // ending through its carrier-lost ending (which websockify's handler passes on as
  // a clean close) and websockify going down race, so either close is right.
  { how: "varn-web killed", code: null, anyClose: true, stop: (s) => s.child.kill("SIGKILL") },
];

for (const ending of endings) {
  test(`${ending.how}: every process it started ends, the door through its carrier-lost ending`, async () => {
    const install = h.installation("stop");
    const server = await h.startServer(install, ["--nodes", "5-6"]);
    let state = null;
    try {
      const before = fs.readFileSync(path.join(install.lord, "PLAYER.DAT"));
      const line = connect(server);
      await h.until(() => line.text.includes("? : "), "the Training Grounds");
      line.socket.send(Buffer.from("D"));
      await h.until(() => line.text.includes("(J,S,Q)"), "the arena");
      const pids = h.processesOf(server.child.pid);
      assert.ok(pids.some((pid) => h.commandLine(pid)[1] === "5"), "a door on node 5, the range's first");
      state = stateOf(pids);
      assert.ok(fs.existsSync(path.join(install.lord, "node5.dat")), "node5.dat made for the web node");
      ending.stop(server, pids);
      const { code, signal } = await server.exited;
      if (ending.code === null) assert.equal(signal, "SIGKILL");
      else assert.equal(code, ending.code, server.err);
      await h.until(() => pids.every((pid) => !h.alive(pid)), `every process to end: ${pids.filter(h.alive)}`);
      const closed = await line.ended;
      if (!ending.anyClose) assert.notEqual(closed, 1000, "the caller's line dropped");
      assert.deepEqual(fs.readFileSync(path.join(install.lord, "PLAYER.DAT")), before, "PLAYER.DAT whole");
      assert.ok(!h.visited(install, 0), "no quit marked");
      if (ending.code !== null) {
        assert.match(server.err, /node 5: Carrier Dropped, returning to BBS\./);
        assert.match(server.err, /node 5: the door ended \(exit 0\)/);
        assert.ok(!fs.existsSync(path.join(install.lord, "node5.dat")), "the node5.dat it made is gone");
        assert.ok(fs.existsSync(path.join(install.lord, "node1.dat")), "the sysop's own node1.dat stays");
        assert.ok(!fs.existsSync(path.join(install.lord, "INFO.5")));
        assert.ok(!fs.existsSync(state), "its state folder is gone");
      }
    } finally {
      await h.stopServer(server, "SIGKILL");
      fs.rmSync(install.dir, { recursive: true, force: true });
      if (state) fs.rmSync(state, { recursive: true, force: true });  // what a killed varn-web leaves
    }
  });
}

test("the caller cannot choose a node or a player, nor open another target", async () => {
  const install = h.installation("choose");
  const server = await h.startServer(install, ["--nodes", "2-3", "--player", "4"]);
  try {
    const line = connect(server, "token=play&node=3&player=0&token2=x");
    await h.until(() => line.text.includes("? : "), "the Training Grounds");
    assert.match(line.text.replace(/\x1b\[[\d;]*m/g, ""), /Your Command, Gareth\?/, "record 4, as --player says");
    assert.match(server.err, /node 2: Gareth \(record 4\) is playing/);
    const info = fs.readFileSync(path.join(install.lord, "INFO.2"), "latin1").split("\r\n");
    assert.deepEqual([info[0], info[1], info[5], info[8], info[9]], ["4", "3", "Gareth", "1", "38400"]);
    for (const query of ["token=watch-2-0", "token=watch-2-", "token=watch-3-", "token=", "", "tok=play"]) {
      const other = connect(server, query);
      assert.notEqual(await other.ended, 1000, `${query}: turned away`);
      assert.equal(other.text, "", `${query}: nothing from any node`);
    }
    line.socket.close(1000);
    await h.until(() => server.err.includes("node 2: the door ended"), "the door to end");
  } finally {
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});

test("a caller past the last free node is told so and let go; the node is free again once its door ends", async () => {
  const install = h.installation("full");
  const server = await h.startServer(install, ["--nodes", "7"]);
  try {
    const first = connect(server);
    await h.until(() => first.text.includes("? : "), "the Training Grounds on node 7");
    const second = connect(server);
    assert.equal(await second.ended, 1000);
    assert.match(second.text, /All 1 web nodes are in use; please try again later\./);
    assert.match(server.err, /a caller was turned away: every node is in use/);
    first.socket.close(1000);
    await h.until(() => server.err.includes("node 7: the door ended"), "node 7's door to end");
    const third = connect(server);
    await h.until(() => third.text.includes("? : "), "the Training Grounds on node 7 again");
    third.socket.close(1000);
  } finally {
    await h.stopServer(server);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});

test("two servers on one installation keep to nodes of their own", async () => {
  const install = h.installation("two");
  const first = await h.startServer(install, ["--nodes", "1-2", "--player", "0"]);
  const second = await h.startServer(install, ["--nodes", "1-2", "--player", "1,2"]);
  try {
    const a = connect(first);
    await h.until(() => a.text.includes("? : "), "the first server's caller");
    const b = connect(second);
    await h.until(() => b.text.includes("? : "), "the second server's caller");
    assert.match(first.err, /node 1: Sir Aldric \(record 0\) is playing/);
    assert.match(second.err, /node 2: Brannoc \(record 1\) is playing/, "node 1 is the other server's");
    const c = connect(second);
    assert.equal(await c.ended, 1000);
    assert.match(c.text, /All 2 web nodes are in use/);
    a.socket.close(1000);
    await h.until(() => first.err.includes("node 1: the door ended"), "the first server's door to end");
    assert.ok(!fs.existsSync(path.join(install.lord, "INFO.1")), "INFO.1 let go with its door");
    const d = connect(second);
    await h.until(() => d.text.includes("? : "), "node 1 taken by the second server once free");
    assert.match(second.err, /node 1: Dame Elsbeth \(record 2\) is playing/);
    b.socket.close(1000);
    d.socket.close(1000);
  } finally {
    await h.stopServer(first);
    await h.stopServer(second);
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});

test("only the pages are served; the listen address is loopback unless told", async () => {
  const install = h.installation("serve");
  const server = await h.startServer(install);
  try {
    for (const file of ["", "index.html", "watch.html", "xterm.js", "xterm.css", "terminal.js", "terminal.css",
      "terminal-font.ttf"]) {
      assert.equal((await get(server.url + file)).status, 200, file);
    }
    for (const file of ["tokens/targets", "../tokens/targets", "door.sock", "node1.sock", "package.json"]) {
      assert.equal((await get(server.url + file)).status, 404, file);
    }
  } finally {
    await h.stopServer(server);
  }
  // The default listen address, where its port is free on this machine.
  const probe = spawnSync("sh", ["-c", "grep -qi ':1F57 .* 0A ' /proc/net/tcp /proc/net/tcp6"]);
  if (probe.status !== 0) {
    const child = execFileSync(path.join(h.ROOT, "scripts", "varn-web"), ["--help"], { encoding: "utf8" });
    assert.match(child, /127\.0\.0\.1:8023/);
    const plain = await startDefault(install);
    try {
      const table = fs.readFileSync("/proc/net/tcp", "utf8");
      assert.match(table, /0100007F:1F57 00000000:0000 0A/, "listening on 127.0.0.1:8023");
      assert.doesNotMatch(table, /00000000:1F57 00000000:0000 0A/, "not on every address");
    } finally {
      await h.stopServer(plain);
    }
  }
  fs.rmSync(install.dir, { recursive: true, force: true });
});

async function startDefault(install) {
  const { spawn } = await import("node:child_process");
  const child = spawn(path.join(h.ROOT, "scripts", "varn-web"), ["--lord-dir", install.lord, "--game-dir",
    install.game, "--web-root", path.join(h.ROOT, "web")], { stdio: ["ignore", "pipe", "pipe"] });
  const server = { child, out: "", err: "" };
  child.stdout.on("data", (d) => { server.out += d; });
  child.stderr.on("data", (d) => { server.err += d; });
  server.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  await h.until(() => server.out.includes("VARN is served at") || child.exitCode !== null, "varn-web to listen");
  return server;
}

test("settings that cannot work are refused at start, one line each", () => {
  const install = h.installation("refuse");
  const other = h.installation("other");
  const varnWeb = path.join(h.ROOT, "scripts", "varn-web");
  const base = ["--lord-dir", install.lord, "--game-dir", install.game, "--listen", "127.0.0.1:1"];
  const cases = [
    { args: ["--nodes", "0-3"], says: /--nodes .*1 to 255/ },
    { args: ["--nodes", "5-2"], says: /--nodes/ },
    { args: ["--player", "54"], says: /--player 54: .*PLAYER.DAT holds records 0 to 53/ },
    { args: ["--player", "abc"], says: /--player/ },
    { args: ["--listen", "localhost"], says: /--listen .*HOST:PORT/ },
    { args: ["--game-dir", path.join(install.dir, "nowhere")], says: /varn: no program there/ },
    { args: ["--game-dir", other.game], says: /VARN.CFG names LORD's directory .*, not / },
    { args: ["--lord-dir", path.join(install.dir, "nowhere")], says: /no such directory/ },
  ];
  for (const c of cases) {
    const run = spawnSync(varnWeb, [...base, ...c.args], { encoding: "utf8" });
    assert.equal(run.status, 1, `${c.args.join(" ")}: ${run.stderr}`);
    assert.match(run.stderr, c.says, c.args.join(" "));
    assert.equal(run.stderr.trim().split("\n").length, 1, `${c.args.join(" ")}: one line`);
  }
  for (const dir of [install.dir, other.dir]) fs.rmSync(dir, { recursive: true, force: true });
});

test("the installed varn-web finds its pages and xterm.js under its prefix", async (t) => {
  if (!process.env.VARN_CMAKE || !process.env.VARN_BUILD_DIR) return t.skip("run by ctest, which names the build");
  const prefix = h.scratch("prefix");
  execFileSync(process.env.VARN_CMAKE, ["--install", process.env.VARN_BUILD_DIR, "--prefix", prefix],
    { stdio: "ignore" });
  const install = h.installation("installed");
  const port = await h.freePort();
  const { spawn } = await import("node:child_process");
  const child = spawn(path.join(prefix, "bin", "varn-web"), ["--lord-dir", install.lord, "--game-dir", install.game,
    "--listen", `127.0.0.1:${port}`], { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  let err = "";
  child.stdout.on("data", (d) => { out += d; });
  child.stderr.on("data", (d) => { err += d; });
  try {
    await h.until(() => out.includes("VARN is served at") || child.exitCode !== null, "the installed varn-web");
    assert.equal(child.exitCode, null, err);
    const page = await get(`http://127.0.0.1:${port}/`);
    assert.equal(page.status, 200);
    assert.equal(page.body, fs.readFileSync(path.join(h.ROOT, "web", "index.html"), "utf8"));
    const xterm = await get(`http://127.0.0.1:${port}/xterm.js`);
    assert.equal(xterm.body, fs.readFileSync(path.join(prefix, "share", "varn", "web", "xterm", "xterm.js"), "utf8"));
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => (child.exitCode !== null ? r() : child.on("exit", r)));
    fs.rmSync(prefix, { recursive: true, force: true });
    fs.rmSync(install.dir, { recursive: true, force: true });
  }
});

test("./play.sh --web serves the demo installation's player; Ctrl-C ends it all", async () => {
  const dir = h.scratch("play");
  const port = await h.freePort();
  const { spawn } = await import("node:child_process");
  const child = spawn(path.join(h.ROOT, "play.sh"), ["--web", `--listen=127.0.0.1:${port}`, "--class=thief",
    `--dir=${dir}`], { stdio: ["ignore", "pipe", "pipe"], detached: true, env: { ...process.env,
    VARN_PLAY_BINARY: h.VARN } });
  let out = "";
  let err = "";
  child.stdout.on("data", (d) => { out += d; });
  child.stderr.on("data", (d) => { err += d; });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  try {
    await h.until(() => out.includes("VARN is served at") || child.exitCode !== null, "play.sh --web to serve");
    const name = fs.readFileSync(path.join(dir, "lord", "INFO.1"), "latin1").split("\r\n")[5];
    const line = connect({ port });
    await h.until(() => line.text.includes("? : "), "the Training Grounds");
    assert.ok(line.text.replace(/\x1b\[[\d;]*m/g, "").includes(`Your Command, ${name}?`), `${name} plays`);
    const pids = h.processesOf(child.pid);
    process.kill(-child.pid, "SIGINT");  // Ctrl-C at the terminal: the whole foreground group
    assert.equal(await exited, 0, err);
    await h.until(() => pids.every((pid) => !h.alive(pid)), "everything play.sh started to end");
    assert.notEqual(await line.ended, 1000);
  } finally {
    if (child.exitCode === null) process.kill(-child.pid, "SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
