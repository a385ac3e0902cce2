// SPDX-License-Identifier: GPL-2.0-or-later
// The page's server (scripts/web-server.mjs) as ./play --web runs it: a process of its own, asked
// what a browser, a stray link or a mistyped address may ask. Run by ctest with `node --test`.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kServer = fileURLToPath(new URL('../../scripts/web-server.mjs', import.meta.url));
// Root reads every file whatever its mode: the server then runs as nobody, so that an unreadable
// file is one.
const kAsNobody = process.getuid?.() === 0 ? { uid: 65534, gid: 65534 } : {};

let folder;
let server;
let port;

// Starts the server's program on `dir` and `args`; resolves to the child and what it printed.
function startServer(dir, args = ['0']) {
  const child = spawn(process.execPath, [kServer, dir, ...args], { ...kAsNobody, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (chunk) => (output.stdout += chunk));
  child.stderr.on('data', (chunk) => (output.stderr += chunk));
  const exited = once(child, 'exit');
  return { child, output, exited };
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'retrace-server-'));
  chmodSync(folder, 0o755);
  const page = join(folder, 'page');
  mkdirSync(join(page, 'sub'), { recursive: true });
  writeFileSync(join(page, 'index.html'), '<p>the page</p>');
  writeFileSync(join(page, 'page.js'), 'export {};');
  writeFileSync(join(page, 'sub', 'index.html'), '<p>sub</p>');
  writeFileSync(join(folder, 'secret.txt'), 'outside');
  writeFileSync(join(page, 'locked.txt'), 'no one reads this');
  chmodSync(join(page, 'locked.txt'), 0o000);
  // Links that lead out of the folder, and one that stays inside it.
  symlinkSync('/', join(page, 'r'));
  symlinkSync(join(folder, 'secret.txt'), join(page, 'secret.txt'));
  symlinkSync('page.js', join(page, 'also.js'));
  for (const dir of [page, join(page, 'sub')]) chmodSync(dir, 0o755);
  server = startServer(page);
  while (!/127\.0\.0\.1:(\d+)/.test(server.output.stdout)) {
    await Promise.race([once(server.child.stdout, 'data'), server.exited]);
    if (server.child.exitCode !== null) throw new Error(`the server ended: ${server.output.stderr}`);
  }
  port = Number(/127\.0\.0\.1:(\d+)/.exec(server.output.stdout)[1]);
});

after(() => {
  server?.child.kill();
  rmSync(folder, { recursive: true, force: true });
});

// One request as it is written (no client-side normalisation of the path): status, headers, body.
function ask(method, path) {
  return new Promise((done, failed) => {
    const req = request({ host: '127.0.0.1', port, method, path }, (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body }));
    });
    req.on('error', failed);
    req.end();
  });
}

test('a malformed path gets 400 and the server goes on', async () => {
  for (const path of ['/%', '/%zz', '/a%E0%A4%A', '/%00']) {
    assert.equal((await ask('GET', path)).status, 400, path);
  }
  const page = await ask('GET', '/');
  assert.equal(page.status, 200);
  assert.equal(page.body, '<p>the page</p>');
  assert.equal(server.child.exitCode, null, server.output.stderr);
});

test('links are served only where they lead inside the folder', async () => {
  for (const path of ['/r/etc/hostname', '/r/', '/secret.txt', '/../secret.txt', '/%2e%2e/secret.txt']) {
    const answer = await ask('GET', path);
    assert.ok([403, 404].includes(answer.status), `${path}: ${answer.status}`);
    assert.ok(!answer.body.includes('outside'), path);
  }
  const inside = await ask('GET', '/also.js');
  assert.equal(inside.status, 200);
  assert.equal(inside.body, 'export {};');
});

test('an unreadable file gets 403 and the server goes on', async () => {
  assert.equal((await ask('GET', '/locked.txt')).status, 403);
  assert.equal((await ask('GET', '/page.js')).status, 200);
  assert.equal(server.child.exitCode, null, server.output.stderr);
});

test('methods other than GET and HEAD get 405', async () => {
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS']) {
    const answer = await ask(method, '/index.html');
    assert.equal(answer.status, 405, method);
    assert.match(answer.headers.allow ?? '', /GET, HEAD/);
  }
  const head = await ask('HEAD', '/page.js');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-length'], '10');
  assert.equal(head.body, '');
});

test('a folder without its trailing slash is redirected to it', async () => {
  const answer = await ask('GET', '/sub?record&max=5');
  assert.equal(answer.status, 301);
  assert.equal(answer.headers.location, 'sub/?record&max=5');
  assert.equal((await ask('GET', '/sub/')).body, '<p>sub</p>');
  assert.equal((await ask('GET', '/nothing/')).status, 404);
});

test('a port already taken gives one line on stderr and exit 1', async () => {
  const taken = createServer();
  await new Promise((done) => taken.listen(0, '127.0.0.1', done));
  try {
    const second = startServer(join(folder, 'page'), [String(taken.address().port)]);
    const [code] = await second.exited;
    assert.equal(code, 1);
    const lines = second.output.stderr.trimEnd().split('\n');
    assert.equal(lines.length, 1, second.output.stderr);
    assert.match(lines[0], /^retrace: .*already in use/);
  } finally {
    taken.close();
  }
});
