// Runs one area's checks (checks/<area>.mjs) against a private local backend
// and prints each result and a closing "N passed, N failed" line.
//   node runner.mjs <area> <sdk install folder> <backend info file> [name filter]
// A check is { name, doc, run(t) }: `doc` is the answer the SDK's own
// documentation gives, and `run` fails on any other answer.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Context, loadSdk } from './support.mjs';

const [area, modulesDir, infoPath, filter] = process.argv.slice(2);
if (!area || !modulesDir || !infoPath) {
  console.error('usage: node runner.mjs <area> <sdk install folder> <backend info file> [name filter]');
  process.exit(2);
}

const here = path.dirname(fileURLToPath(import.meta.url));
const sdk = loadSdk(modulesDir);
const checks = (await import(pathToFileURL(path.join(here, 'checks', `${area}.mjs`)).href)).default;
const t = new Context(sdk, infoPath);
console.log(`conformance ${area}: @supabase/supabase-js ${sdk.version} against ${t.url}`);

const limitMs = 30000;
let passed = 0, failed = 0;
for (const check of checks) {
  if (filter && !check.name.includes(filter)) continue;
  let timer;
  try {
    await Promise.race([
      check.run(t),
      new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`no answer within ${limitMs / 1000} s`)), limitMs); }),
    ]);
    passed += 1;
    console.log(`ok    ${check.name}`);
  } catch (e) {
    failed += 1;
    console.log(`FAIL  ${check.name}\n      documented: ${check.doc}\n      ${e && e.message ? e.message : e}`);
  } finally {
    clearTimeout(timer);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
