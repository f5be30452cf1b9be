// SPDX-License-Identifier: MIT
// A static file server for web/ on localhost, for trying the example and for the
// browser tests. `node tools/serve.mjs [port]` serves until stopped.
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".map": "application/json",
  ".png": "image/png",
  ".bmp": "image/bmp",
};

export const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");

/**
 * Serves the folder root on 127.0.0.1, each answer with the given extra headers (a
 * Content-Security-Policy, say); resolves with the server and its base URL.
 */
export function serve(root = webRoot, port = 0, headers = {}) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    let file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      if (statSync(file).isDirectory()) {
        if (!path.endsWith("/")) {
          response.writeHead(301, { Location: `${path}/` }).end();
          return;
        }
        file = join(file, "index.html");
      }
      statSync(file);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream", ...headers });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolveServer) => {
    server.listen(port, "127.0.0.1", () => {
      resolveServer({ server, url: `http://127.0.0.1:${server.address().port}` });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { url } = await serve(webRoot, Number(process.argv[2] ?? 8080));
  console.log(`The example experiment: ${url}/example/   (Ctrl+C stops the server)`);
}
