#!/usr/bin/env node
// Serves a folder on 127.0.0.1 as a plain static host does (gzip where the
// browser takes it), for playing and testing the web build.
//   node tools/web-serve.js FOLDER [PORT]   (PORT 0: any free port)
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// `typeOf` may name other types by extension (a misconfigured host, for tests).
function serve(root, port, host = '127.0.0.1', typeOf = {}) {
  root = path.resolve(root);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      const headers = {
        'Content-Type': typeOf[path.extname(file).toLowerCase()] || types[path.extname(file).toLowerCase()] ||
          'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        data = zlib.gzipSync(data, { level: 9 });
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = data.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const root = process.argv[2];
  if (!root || !fs.existsSync(path.join(root, 'index.html'))) {
    console.error('usage: web-serve.js FOLDER [PORT]  (FOLDER holds index.html; make web builds one)');
    process.exit(2);
  }
  const port = process.argv[3] === undefined ? 8070 : Number(process.argv[3]);
  serve(root, port).then((server) => {
    console.log(`Vomba: http://127.0.0.1:${server.address().port}/  (Ctrl+C ends)`);
  }).catch((e) => {
    console.error(`web-serve.js: ${e.message}`);
    process.exit(1);
  });
}
