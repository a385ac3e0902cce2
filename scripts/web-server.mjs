// SPDX-License-Identifier: GPL-2.0-or-later
// A small static file server for the page, on this machine only (127.0.0.1): what ./play --web
// serves the page with, and what the page's tests use.
//   node scripts/web-server.mjs DIR [PORT]
// It serves files that lie inside DIR, read only: GET and HEAD, nothing else. Whatever a request
// holds, it answers it and goes on.
import { createServer } from 'node:http';
import { constants, createReadStream } from 'node:fs';
import { open, realpath } from 'node:fs/promises';
import { extname, join, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

const kStatusText = {
  400: 'bad request\n',
  403: 'forbidden\n',
  404: 'not found\n',
  405: 'only GET and HEAD\n',
  500: 'cannot read it\n',
};

function fail(response, status, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers }).end(kStatusText[status]);
}

// The request's path, decoded; null for one that is not a well-formed path.
function requestPath(url) {
  try {
    const path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
    return path.includes('\0') ? null : path;
  } catch {
    return null;
  }
}

function isInside(root, file) {
  return file === root || file.startsWith(root + sep);
}

// What a file system error means to the client.
function statusOf(error) {
  if (error.code === 'EACCES' || error.code === 'EPERM') return 403;
  if (error.code === 'ENOENT' || error.code === 'ENOTDIR' || error.code === 'ELOOP' || error.code === 'ENAMETOOLONG')
    return 404;
  return 500;
}

// Serves `dir` on 127.0.0.1:`port` (0: any free port); resolves to the server once it listens,
// rejects with the listening error (a port in use: EADDRINUSE).
export async function serve(dir, port = 0) {
  // Links are followed, so the folder is compared as the file system has it.
  const root = await realpath(dir);

  // The file a path names, once every link on the way is followed: inside the folder or nothing.
  async function resolveInside(path) {
    const file = await realpath(join(root, path));
    if (!isInside(root, file)) throw Object.assign(new Error('outside the folder'), { code: 'EPERM' });
    return file;
  }
  // Without waiting for a writer, should the name be a FIFO (which is then not served).
  const openForReading = (file) => open(file, constants.O_RDONLY | constants.O_NONBLOCK);

  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      fail(response, 405, { Allow: 'GET, HEAD' });
      return;
    }
    const path = requestPath(request.url);
    if (path === null) {
      fail(response, 400);
      return;
    }
    let handle = null;
    try {
      let file = await resolveInside(path);
      handle = await openForReading(file);
      let info = await handle.stat();
      if (info.isDirectory()) {
        await handle.close();
        handle = null;
        if (!path.endsWith('/')) {
          // A folder's page finds its files beside it only under the folder's own name.
          const url = new URL(request.url, 'http://localhost');
          const slash = url.pathname.lastIndexOf('/');
          response.writeHead(301, { Location: `${url.pathname.slice(slash + 1)}/${url.search}` }).end();
          return;
        }
        file = await resolveInside(join(path, 'index.html'));
        handle = await openForReading(file);
        info = await handle.stat();
      }
      if (!info.isFile()) {
        fail(response, 404);
        return;
      }
      response.writeHead(200, {
        'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
        'Content-Length': info.size,
        'Cache-Control': 'no-cache',
      });
      if (request.method === 'HEAD') {
        response.end();
        return;
      }
      // The stream reads the file that was opened and checked, and closes it.
      const stream = createReadStream(null, { fd: handle, autoClose: true });
      handle = null;
      stream.on('error', () => response.destroy());
      stream.pipe(response);
    } catch (error) {
      if (!response.headersSent) fail(response, statusOf(error));
      else response.destroy();
    } finally {
      await handle?.close().catch(() => {});
    }
  });
  await new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', failed);
      done();
    });
  });
  return server;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, port = '8070'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node scripts/web-server.mjs DIR [PORT]');
    process.exit(2);
  }
  try {
    const server = await serve(dir, Number(port));
    console.log(`retrace: the show is on http://127.0.0.1:${server.address().port}/ (Ctrl+C stops the server)`);
  } catch (error) {
    const why =
      error.code === 'EADDRINUSE'
        ? `port ${port} is already in use (another server, or ./play --web still running?)`
        : error.code === 'ENOENT'
          ? `no folder ${dir} (build the page first: scripts/build-web)`
          : error.message;
    console.error(`retrace: cannot serve the page: ${why}`);
    process.exit(1);
  }
}
