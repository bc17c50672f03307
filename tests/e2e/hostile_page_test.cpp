// A hostile page in the main window of the whole program: tens of thousands
// of malformed scheme requests and posted messages, floods of listen, emit
// and unlisten, thousands of resources made and closed, and navigations
// while calls are in flight. The host must stay up, answer every
// well-formed call exactly once with its answer, give malformed requests
// their error texts, and give back the memory the page's work took.
//
// The page counts the answers itself: every call it tracks registers two
// callbacks that stay registered until it has checked them, so a second
// answer is counted rather than lost, and a missing one shows as unsettled.
#include <gtest/gtest.h>
#include <malloc.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/events.hpp"
#include "harness.hpp"
#include "operations/resource_table.hpp"
#include "program.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set when GCC reports an AddressSanitizer or ThreadSanitizer build through its predefined macros.
// The memory test reads it to skip its resident-size bound, because a sanitizer keeps freed memory
// resident and that would count as memory kept.
#define ORVEL_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The same flag for Clang, which reports sanitizers only through __has_feature. The outer
// defined(__has_feature) check means a compiler without that feature never has to parse this
// nested condition.
#define ORVEL_SANITIZED_BUILD 1
#endif
#endif

namespace orvel::e2e {
namespace {

namespace json = boost::json;

// Default limit for every page evaluation through run. The batteries below send tens of thousands
// of calls, and some wait up to 60 s inside the page for answers, so a short limit would end them
// early.
constexpr Millis kLong = 100s;

// The page's side of the battery, installed once per document as `window.H`.
const char kPageLibrary[] = R"JS(
if (window.H) return true;
const T = window.__TARVIK_INTERNALS__;
const A = window.__TARVIK__;
const H = window.H = {};
H.warnings = [];
H.errors = [];
console.warn = (...a) => { H.warnings.push(a.map(String).join(' ')); };
console.error = (...a) => { H.errors.push(a.map(String).join(' ')); };

// A fixed generator, so a failing run can be repeated.
let seed = 0x9e3779b9;
H.rand = () => {
  seed ^= seed << 13; seed >>>= 0; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0;
  return seed;
};
H.below = (n) => H.rand() % n;
H.pick = (list) => list[H.below(list.length)];
H.text = (n, lo, hi) => {
  let s = '';
  for (let i = 0; i < n; i++) s += String.fromCharCode(lo + H.below(hi - lo + 1));
  return s;
};
const TOKEN = "!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
H.token = (n) => { let s = ''; for (let i = 0; i < n; i++) s += H.pick(TOKEN); return s; };
H.bytes = (n) => { const b = new Uint8Array(n); for (let i = 0; i < n; i++) b[i] = H.below(256); return b; };
H.sleep = (ms) => new Promise((r) => setTimeout(r, ms));
H.until = async (done, ms = 30000) => {
  const end = Date.now() + ms;
  while (!done()) { if (Date.now() > end) return false; await H.sleep(10); }
  return true;
};
// Runs task(i) for every i below count, at most `width` at once.
H.pool = async (count, width, task) => {
  let next = 0;
  const worker = async () => { while (next < count) await task(next++); };
  await Promise.all(Array.from({ length: Math.min(width, count) }, worker));
};

// ---- Well-formed calls, counted per callback id ----
H.calls = [];
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
H.matches = (rec, want) => {
  if ('okAny' in want) return rec.ok === 1;
  if ('ok' in want) return rec.ok === 1 && same(rec.value, want.ok);
  if (rec.err !== 1) return false;
  if ('err' in want) return rec.error === want.err;
  if ('errPrefix' in want) return typeof rec.error === 'string' && rec.error.startsWith(want.errPrefix);
  return typeof rec.error === 'string' && rec.error.length > 0;
};
// Sends through the page's own transport (`via` 'bridge') or as a posted
// message (`via` 'post'); `key` replaces the invoke key of a posted one.
H.track = (cmd, payload, want, via = 'bridge', key = window.__key) => new Promise((resolve) => {
  const rec = { cmd, want, ok: 0, err: 0 };
  H.calls.push(rec);
  rec.okId = T.transformCallback((v) => { rec.ok++; rec.value = v; resolve(rec); });
  rec.errId = T.transformCallback((e) => { rec.err++; rec.error = e; resolve(rec); });
  const message = { cmd, callback: rec.okId, error: rec.errId, payload, options: {} };
  if (via === 'post') {
    window.ipc.postMessage(JSON.stringify({ ...message, __TARVIK_INVOKE_KEY__: key }));
  } else {
    T.ipc(message);
  }
});
H.summary = () => {
  const out = { calls: H.calls.length, unsettled: 0, duplicates: 0, wrong: 0, examples: [],
                strays: H.warnings.filter((w) => w.includes('[TARVIK]')).length };
  for (const rec of H.calls) {
    const n = rec.ok + rec.err;
    if (n === 0) out.unsettled++;
    else if (n > 1) out.duplicates++;
    else if (rec.want && !H.matches(rec, rec.want)) {
      out.wrong++;
      if (out.examples.length < 5)
        out.examples.push({ cmd: rec.cmd, want: rec.want, value: rec.value, error: rec.error });
    }
  }
  return out;
};
// Settles, checks and forgets the tracked calls.
H.settle = async () => {
  await H.until(() => H.calls.every((r) => r.ok + r.err > 0));
  await H.sleep(200);  // room for a second answer
  const out = H.summary();
  for (const rec of H.calls) { T.unregisterCallback(rec.okId); T.unregisterCallback(rec.errId); }
  H.calls = [];
  return out;
};

const nameError = (op) => 'invalid args `event` for command `' + op +
  '`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.';
// Well-formed calls and their answers: refusals, unknown commands, wrong
// types for the arguments, NUL and odd characters in names.
H.table = [
  ['plugin:path|join', { paths: ['a', 'b'] }, { ok: 'a/b' }],
  ['plugin:event|emit', { event: 'nobody-listens' }, { ok: null }],
  ['plugin:event|unlisten', { event: 'x', eventId: 4294967295 }, { ok: null }],
  ['plugin:window|title', {}, { ok: 'Orvel' }],
  ['plugin:nope|x', {}, { err: 'Command plugin:nope|x not allowed by ACL' }],
  ['plugin:window|set_title', { title: 'x' }, { err: 'Command plugin:window|set_title not allowed by ACL' }],
  ['plugin:window|title|more', {}, { err: 'Command plugin:window|title|more not allowed by ACL' }],
  ['plugin:', {}, { err: 'Command plugin: not allowed by ACL' }],
  ['plugin:window', {}, { err: 'Command plugin:window not allowed by ACL' }],
  ['hello', {}, { err: 'Command hello not found' }],
  ['', {}, { err: 'Command  not found' }],
  ['plugin:tray|new', {}, { err: 'plugin tray not found' }],
  ['plugin:app|register_listener', {}, { err: 'Command register_listener not found' }],
  ['plugin:event\u0000|listen', {}, { err: 'Command plugin:event\u0000|listen not allowed by ACL' }],
  ['\u0000', {}, { err: 'Command \u0000 not found' }],
  ['plugin:event|listen\u0000', {}, { err: 'Command plugin:event|listen\u0000 not allowed by ACL' }],
  ['plugin:\u00e9v\u00e9nement|x', {}, { err: 'Command plugin:\u00e9v\u00e9nement|x not allowed by ACL' }],
  ['plugin:event|listen', { event: 5, target: { kind: 'Any' }, handler: 1 },
   { errPrefix: 'invalid args `event` for command `listen`: invalid type: integer `5`, expected ' }],
  ['plugin:event|listen', { event: 'a b', target: { kind: 'Any' }, handler: 1 }, { err: nameError('listen') }],
  ['plugin:event|emit', { event: 'a\u0000b' }, { err: nameError('emit') }],
  ['plugin:event|emit', { event: 'a\ufffdb' }, { err: nameError('emit') }],
  ['plugin:event|emit', { event: "it's" }, { err: nameError('emit') }],
  ['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'a\\b' }, { err: nameError('emit_to') }],
  ['plugin:event|unlisten', { event: 'a\u2028b', eventId: 1 }, { err: nameError('unlisten') }],
  ['plugin:event|listen', { event: 'ok', target: 5, handler: 1 },
   { errPrefix: 'invalid args `target` for command `listen`: invalid type: integer `5`' }],
  ['plugin:event|listen', { event: 'ok', target: { kind: 'Nope' }, handler: 1 },
   { errPrefix: 'invalid args `target` for command `listen`: unknown variant `Nope`, expected ' }],
  ['plugin:event|listen', { event: 'ok', target: { kind: 'Any' }, handler: 'x' },
   { errPrefix: 'invalid args `handler` for command `listen`: invalid type: string "x", expected ' }],
  ['plugin:event|listen', { event: 'ok', target: { kind: 'Any' }, handler: -1 },
   { errPrefix: 'invalid args `handler` for command `listen`: invalid value: integer `-1`, expected ' }],
  ['plugin:event|listen', {},
   { err: 'invalid args `event` for command `listen`: command listen missing required key event' }],
  ['plugin:event|emit', 'text',
   { err: 'invalid args `event` for command `emit`: command emit missing required key event' }],
  ['plugin:event|emit', { event: null },
   { errPrefix: 'invalid args `event` for command `emit`: invalid type: null, expected ' }],
  ['plugin:event|unlisten', { event: 'x', eventId: '1' },
   { errPrefix: 'invalid args `eventId` for command `unlisten`: invalid type: string "1", expected ' }],
  ['plugin:image|new', { rgba: 'x', width: 1, height: 1 },
   { errPrefix: 'invalid args `rgba` for command `new`: invalid type: string "x", expected ' }],
  ['plugin:image|new', { rgba: [256], width: 1, height: 1 },
   { errPrefix: 'invalid args `rgba` for command `new`: invalid value: integer `256`, expected ' }],
  ['plugin:image|new', { rgba: [], width: -1, height: 1 },
   { errPrefix: 'invalid args `width` for command `new`: invalid value: integer `-1`, expected ' }],
  ['plugin:image|size', { rid: 'x' },
   { errPrefix: 'invalid args `rid` for command `size`: invalid type: string "x", expected ' }],
  ['plugin:image|rgba', { rid: 7 }, { err: 'The resource id 7 is invalid.' }],
  ['plugin:image|from_path', { path: '/nowhere' }, { errAny: true }],
  ['plugin:resources|close', { rid: 4294967296 },
   { errPrefix: 'invalid args `rid` for command `close`: invalid value: integer `4294967296`, expected ' }],
  ['plugin:resources|close', { rid: 7 }, { err: 'The resource id 7 is invalid.' }],
  ['plugin:menu|new', { kind: 'Nope', handler: '__CHANNEL__:1' },
   { errPrefix: 'invalid args `kind` for command `new`: unknown variant `Nope`, expected ' }],
  ['plugin:menu|new', { kind: 'MenuItem', handler: 'bad' },
   { err: 'invalid channel value `bad`, expected a string in the `__CHANNEL__:ID` format' }],
  ['plugin:menu|new', { kind: 'MenuItem', options: { accelerator: 'Ctrl+Nope+' }, handler: '__CHANNEL__:1' },
   { errPrefix: 'menu error: ' }],
  ['plugin:menu|new', { kind: 'Predefined', options: {}, handler: '__CHANNEL__:1' }, { errAny: true }],
  ['plugin:menu|new', { kind: 'Menu', options: { items: [{ id: 'x' }] }, handler: '__CHANNEL__:1' },
   { err: 'invalid args `options` for command `new`: data did not match any variant of untagged enum MenuItemPayloadKind' }],
  ['plugin:menu|append', { rid: 7, kind: 'Menu', items: [] }, { err: 'The resource id 7 is invalid.' }],
  ['plugin:menu|popup', { rid: 7, kind: 'MenuItem' }, { err: 'unexpected menu item kind' }],
  ['plugin:path|join', { paths: 5 },
   { errPrefix: 'invalid args `paths` for command `join`: invalid type: integer `5`, expected ' }],
  ['plugin:path|resolve_directory', { directory: 0 },
   { errPrefix: 'invalid args `directory` for command `resolve_directory`: ' }],
  ['plugin:path|extname', { path: 'archive' }, { err: 'path does not have an extension' }],
  ['plugin:window|title', { label: 'nope' }, { err: 'window not found' }],
  ['plugin:window|monitor_from_point', {},
   { err: 'invalid args `x` for command `monitor_from_point`: command monitor_from_point missing required key x' }],
  ['plugin:__TARVIK_CHANNEL__|fetch', {}, { err: 'missing channel id header' }],
];
// `count` calls from the table, one in four as a posted message.
H.wellFormed = async (count, width = 32) => {
  await H.pool(count, width, (i) => {
    const [cmd, payload, want] = H.table[i % H.table.length];
    return H.track(cmd, payload, want, i % 4 === 3 ? 'post' : 'bridge');
  });
};
// Few but large: huge bodies both ways.
H.huge = async (times) => {
  const many = Array(100000).fill('a');
  for (let i = 0; i < times; i++) {
    await Promise.all([
      H.track('plugin:event|emit', { event: 'nobody-listens', payload: 'x'.repeat(4 << 20) }, { ok: null }),
      H.track('plugin:event|emit', new Uint8Array(8 << 20), { err:
        'invalid args `event` for command `emit`: command emit expected a value for key event but the IPC call used a bytes payload' }),
      H.track('plugin:path|join', { paths: many }, { ok: many.join('/') }),
      H.track('plugin:event|emit', { event: 'nobody-listens', payload: { s: 'y'.repeat(1 << 20) } },
              { ok: null }, 'post'),
    ]);
  }
};

// ---- Scheme requests made by hand ----
// Answers [status, Tarvik-Response, body text], or ['failed', reason].
H.raw = (method, path, headers, body) =>
  fetch('ipc://localhost/' + path, { method, headers, body })
    .then(async (r) => [r.status, r.headers.get('Tarvik-Response'), await r.text()],
          (e) => ['failed', String(e)]);
const keyed = (extra) => Object.assign({ 'Content-Type': 'application/json', 'Tarvik-Callback': '1',
  'Tarvik-Error': '2', 'Tarvik-Invoke-Key': window.__key }, extra || {});
const idsWith = (callback, error) => ({ 'Tarvik-Invoke-Key': 'k', 'Tarvik-Callback': callback, 'Tarvik-Error': error });
const numeric = 'Tarvik callback header value must be a numeric string';
const many = {};
for (let i = 0; i < 1000; i++) many['X-Many-' + i] = 'v' + i;
const deep = '['.repeat(100000) + ']'.repeat(100000);
// [what, method, path, headers, body, want]; want is [status, text] for the
// transport's own answers, [200, 'error', value] for the authority's.
H.rawTable = () => [
  ['no headers', 'POST', 'echo', {}, '{}', [500, 'missing Tarvik-Invoke-Key header']],
  ['key only', 'POST', 'x', { 'Tarvik-Invoke-Key': 'k' }, '{}', [500, 'missing Tarvik-Callback header']],
  ['empty callback', 'POST', 'x', idsWith('', '2'), '{}', [500, numeric]],
  ['callback past 32 bits', 'POST', 'x', idsWith('4294967296', '2'), '{}', [500, numeric]],
  ['negative callback', 'POST', 'x', idsWith('-1', '2'), '{}', [500, numeric]],
  ['callback with a space', 'POST', 'x', idsWith('1 2', '2'), '{}', [500, numeric]],
  ['hex callback', 'POST', 'x', idsWith('0x10', '2'), '{}', [500, numeric]],
  ['callback not text', 'POST', 'x', idsWith('\u00e9', '2'), '{}',
   [500, 'Tarvik callback header value must be a string']],
  ['no error header', 'POST', 'x', { 'Tarvik-Invoke-Key': 'k', 'Tarvik-Callback': '+12' }, '{}',
   [500, 'missing Tarvik-Error header']],
  ['error not numeric', 'POST', 'x', idsWith('1', 'abc'), '{}',
   [500, 'Tarvik error header value must be a numeric string']],
  ['error not text', 'POST', 'x', idsWith('1', '\u00ff'), '{}',
   [500, 'Tarvik error header value must be a string']],
  ['key not text', 'POST', 'x', { 'Tarvik-Invoke-Key': '\u00e9' }, '{}',
   [500, 'Tarvik invoke key header value must be a string']],
  ['unknown content type', 'POST', 'x', { 'Content-Type': '///', 'Tarvik-Invoke-Key': 'k' }, '{}',
   [500, 'unknown content type']],
  ['content type not text', 'POST', 'x', { 'Content-Type': '\u00e9', 'Tarvik-Invoke-Key': 'k' }, '{}',
   [500, 'missing Tarvik-Callback header']],
  ['text body', 'POST', 'x', Object.assign({ 'Content-Type': 'text/plain' }, idsWith('1', '2')), 'hi',
   [500, 'content type text/plain is not implemented']],
  ['duplicate callback headers', 'POST', 'x',
   (() => { const h = new Headers(idsWith('1', '2')); h.append('Tarvik-Callback', '3'); return h; })(),
   '{}', [500, numeric]],
  ['malformed json', 'POST', 'x', Object.assign({ 'Content-Type': 'application/json' }, idsWith('1', '2')),
   '{"a":', [500, null]],
  ['deep json', 'POST', 'x', Object.assign({ 'Content-Type': 'application/json' }, idsWith('1', '2')),
   deep, [500, null]],
  ['invalid UTF-8 in json', 'POST', 'x', Object.assign({ 'Content-Type': 'application/json' }, idsWith('1', '2')),
   new Uint8Array([123, 34, 101, 118, 101, 110, 116, 34, 58, 34, 97, 0xff, 98, 34, 125]), [500, null]],
  ['huge header value', 'POST', 'x', { 'X-Big': 'v'.repeat(256 << 10) }, '{}',
   [500, 'missing Tarvik-Invoke-Key header']],
  ['huge header name', 'POST', 'x', { ['X-' + 'n'.repeat(64 << 10)]: 'v' }, '{}',
   [500, 'missing Tarvik-Invoke-Key header']],
  ['a thousand headers', 'POST', 'x', many, '{}', [500, 'missing Tarvik-Invoke-Key header']],
  ['huge body', 'POST', 'x', {}, new Uint8Array(8 << 20), [500, 'missing Tarvik-Invoke-Key header']],
  ['PUT', 'PUT', 'x', {}, '{}', [405, 'only POST and OPTIONS are allowed']],
  ['DELETE', 'DELETE', 'x', {}, undefined, [405, 'only POST and OPTIONS are allowed']],
  ['GET', 'GET', 'x', {}, undefined, [405, 'only POST and OPTIONS are allowed']],
  // With the key: well-formed, answered by the authority.
  ['invalid UTF-8 in the name', 'POST', '%FF%FE', keyed(), '{}',
   [200, 'error', 'Command \ufffd\ufffd not found']],
  ['surrogate bytes in the name', 'POST', 'plugin%3A%ED%A0%80%7Cx', keyed(), '{}',
   [200, 'error', 'Command plugin:\ufffd\ufffd\ufffd|x not allowed by ACL']],
  ['NUL in the name', 'POST', 'plugin%3Aevent%00%7Clisten', keyed(), '{}',
   [200, 'error', 'Command plugin:event\u0000|listen not allowed by ACL']],
  ['empty name', 'POST', '', keyed(), '{}', [200, 'error', 'Command  not found']],
  ['bytes to a keyed argument', 'POST', 'plugin%3Aevent%7Cemit',
   keyed({ 'Content-Type': 'application/octet-stream' }), '{}',
   [200, 'error', 'invalid args `event` for command `emit`: command emit expected a value for key event but the IPC call used a bytes payload']],
  ['NUL in an event name', 'POST', 'plugin%3Aevent%7Cemit', keyed(), '{"event":"a\\u0000b"}',
   [200, 'error', nameError('emit')]],
  ['guessed channel data id', 'POST', 'plugin%3A__TARVIK_CHANNEL__%7Cfetch',
   keyed({ 'Tarvik-Channel-Id': '0' }), '{}', [200, 'error', 'data not found']],
  ['bad channel data id', 'POST', 'plugin%3A__TARVIK_CHANNEL__%7Cfetch',
   keyed({ 'Tarvik-Channel-Id': '-1' }), '{}', [200, 'error', 'missing channel id header']],
  ['empty json body', 'POST', 'plugin%3Aevent%7Cemit', keyed(), '',
   [200, 'error', 'invalid args `event` for command `emit`: command emit missing required key event']],
  ['huge well-formed body', 'POST', 'plugin%3Aevent%7Cemit', keyed(),
   JSON.stringify({ event: 'nobody-listens', payload: 'z'.repeat(4 << 20) }), [200, 'ok', null]],
];
H.checkRaw = (want, got) => {
  if (got[0] !== want[0]) return false;
  if (want[0] !== 200) return want[1] === null ? got[2].length > 0 : got[2] === want[1];
  if (got[1] !== want[1]) return false;
  let value;
  try { value = JSON.parse(got[2]); } catch (e) { return false; }
  return same(value, want[2]);
};
// The light cases `times` over and the heavy ones (large or deep)
// `heavyTimes` over, `width` at once; the cases that got another answer.
const heavy = new Set(['deep json', 'huge header value', 'huge header name', 'a thousand headers',
  'huge body', 'huge well-formed body']);
H.malformed = async (times, heavyTimes = 3, width = 16) => {
  const table = H.rawTable();
  const light = table.filter(([what]) => !heavy.has(what));
  const tasks = [];
  for (let t = 0; t < times; t++) tasks.push(...light);
  for (let t = 0; t < heavyTimes; t++) tasks.push(...table.filter(([what]) => heavy.has(what)));
  const wrong = [];
  await H.pool(tasks.length, width, async (i) => {
    const [what, method, path, headers, body, want] = tasks[i];
    const got = await H.raw(method, path, headers, body);
    if (!H.checkRaw(want, got) && wrong.length < 10)
      wrong.push([what, got[0], got[1], String(got[2]).slice(0, 200)]);
  });
  return wrong;
};
// Random requests that always lack a usable Tarvik-Callback header, so
// each must fail parsing with one of these texts (or be refused by method).
const randomAnswers = new Set(['unknown content type', 'missing Tarvik-Invoke-Key header',
  'Tarvik invoke key header value must be a string', 'missing Tarvik-Callback header',
  numeric, 'Tarvik callback header value must be a string']);
H.randomRequests = async (count, width = 16) => {
  const wrong = [];
  await H.pool(count, width, async () => {
    const method = H.below(8) === 0 ? H.pick(['PUT', 'DELETE', 'PATCH']) : 'POST';
    let path = '';
    for (let n = H.below(40); n > 0; n--) path += '%' + H.below(256).toString(16).padStart(2, '0');
    const headers = new Headers();
    const add = (name, value) => { try { headers.append(name, value); } catch (e) {} };
    if (H.below(2)) add('Content-Type', H.pick(['application/json', 'application/octet-stream',
      'text/plain', '///', 'a/b;c=d', H.text(10, 0x21, 0xff)]));
    if (H.below(4)) add('Tarvik-Invoke-Key', H.text(H.below(30), 0x21, 0xff));
    if (H.below(2)) add('Tarvik-Callback', H.text(1 + H.below(10), 0x41, 0x7a));
    if (H.below(2)) add('Tarvik-Error', H.text(H.below(12), 0x21, 0xff));
    for (let n = H.below(4); n > 0; n--) add('X-' + H.token(1 + H.below(20)), H.text(H.below(200), 0x21, 0xff));
    const got = await H.raw(method, path, headers, H.bytes(H.below(2048)));
    const fine = method === 'POST' ? got[0] === 500 && randomAnswers.has(got[2])
                                   : got[0] === 405 && got[2] === 'only POST and OPTIONS are allowed';
    if (!fine && wrong.length < 10) wrong.push([method, got[0], String(got[2]).slice(0, 200)]);
  });
  return wrong;
};

// ---- Posted texts that are not calls ----
const message = (fields) => JSON.stringify(Object.assign(
  { cmd: 'plugin:path|join', callback: 1, error: 2, payload: {}, __TARVIK_INVOKE_KEY__: 'k' }, fields));
const without = (field) => { const m = JSON.parse(message({})); delete m[field]; return JSON.stringify(m); };
// [text, what its console error begins with ('' for any)]
H.postedTable = () => [
  ['not json', ''],
  ['[]', 'invalid type: sequence, expected struct message'],
  ['5', 'invalid type: integer `5`, expected struct message'],
  ['{}', 'missing field `cmd`'],
  [without('payload'), 'missing field `payload`'],
  [without('__TARVIK_INVOKE_KEY__'), 'missing field `__TARVIK_INVOKE_KEY__`'],
  [without('error'), 'missing field `error`'],
  ['{"cmd":"a","cmd":"b","callback":1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"}', 'duplicate field `cmd`'],
  ['{"callback":1,"callback":1}', 'duplicate field `callback`'],
  [message({ cmd: 5 }), 'invalid type: integer `5`, expected a string'],
  [message({ cmd: null }), 'invalid type: null, expected a string'],
  [message({ callback: -1 }), 'invalid value: integer `-1`, expected u32'],
  [message({ callback: 4294967296 }), 'invalid value: integer `4294967296`, expected u32'],
  [message({ error: '2' }), 'invalid type: string "2", expected u32'],
  [message({ error: 1.5 }), 'invalid type: floating point `'],
  [message({ __TARVIK_INVOKE_KEY__: [] }), 'invalid type: sequence, expected a string'],
  [message({ options: 5 }), 'invalid type: integer `5`, expected struct options'],
  [message({ options: { headers: [] } }), 'invalid type: sequence, expected a map'],
  [message({ options: { headers: { a: 5 } } }), 'invalid type: integer `5`, expected a string'],
  [message({ options: { customProtocolIpcBlocked: 'yes' } }), 'invalid type: string "yes", expected a boolean'],
  ['{"payload":' + '['.repeat(100000), ''],
  [message({}).slice(0, -1) + ',"payload2":' + '{"a":'.repeat(50000) + '1' + '}'.repeat(50000) + '}', ''],
  ['{"cmd":"\\ud800"', ''],
  [message({}) + 'x', ''],
];
// Texts that must each give one console error: the table, random code
// units (lone surrogates too) after a non-JSON start, and well-formed
// messages cut short. Non-text posts are ignored without an error.
H.posted = async (randoms) => {
  const table = H.postedTable();
  const texts = table.map(([t]) => t);
  const full = message({ payload: { text: 'caf\u00e9 \ud83d\ude00', n: [1, 2, 3] } });
  for (let i = 0; i < randoms; i++) {
    texts.push(i % 2 ? 'x' + H.text(H.below(300), 0, 0xffff)
                     : full.slice(0, H.below(full.length - 1)));
  }
  const start = H.errors.length;
  for (const text of texts) {
    window.ipc.postMessage(text);
    if (H.below(16) === 0) window.ipc.postMessage(H.pick([5, null, {}, [], true]));
  }
  const arrived = await H.until(() => H.errors.length >= start + texts.length, 60000);
  await H.sleep(200);
  const errors = H.errors.slice(start);
  const wrong = [];
  table.forEach(([text, prefix], i) => {
    if (typeof errors[i] !== 'string' || !errors[i].startsWith(prefix))
      wrong.push([text.slice(0, 80), errors[i]]);
  });
  return { arrived, sent: texts.length, errors: errors.length, wrong };
};

// ---- Calls that must never settle: a wrong invoke key ----
H.dropped = [];
H.wrongKey = (count) => {
  for (let i = 0; i < count; i++) {
    let settled = false;
    if (i % 2) {
      const mark = () => { settled = true; };
      window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:path|join', callback: T.transformCallback(mark),
        error: T.transformCallback(mark), payload: { paths: ['a'] }, options: {},
        __TARVIK_INVOKE_KEY__: 'not the key' }));
    } else {
      H.raw('POST', 'plugin%3Apath%7Cjoin', keyed({ 'Tarvik-Invoke-Key': 'not the key' }), '{}')
        .then(() => { settled = true; });
    }
    H.dropped.push(() => settled);
  }
};
H.droppedSettled = () => H.dropped.filter((settled) => settled()).length;

// ---- listen / emit / unlisten ----
// `listeners` listeners over `names` names, `emits` emits of every name,
// then every listener removed and each name emitted once more.
H.flood = async (listeners, names, emits) => {
  const heard = new Array(listeners).fill(0);
  const handlers = [];
  const ids = [];
  let total = 0;
  await H.pool(listeners, 32, async (i) => {
    handlers[i] = T.transformCallback((e) => { heard[i]++; total++; });
    const rec = await H.track('plugin:event|listen',
      { event: 'flood/' + (i % names), target: { kind: 'Any' }, handler: handlers[i] }, { okAny: true });
    ids[i] = rec.value;
    if (i % 16 === 0)  // and a refused one beside it
      await H.track('plugin:event|listen', { event: 'flood ' + i, target: { kind: 'Any' }, handler: 1 },
                    { err: nameError('listen') });
  });
  const distinctIds = new Set(ids).size;
  await H.pool(names * emits, 32, (k) => (k % 5 === 4
    ? H.track('plugin:event|emit_to', { target: { kind: 'Any' }, event: 'flood/' + (k % names), payload: k },
              { ok: null })
    : H.track('plugin:event|emit', { event: 'flood/' + (k % names), payload: { k } }, { ok: null })));
  const delivered = await H.until(() => total >= listeners * emits, 60000);
  await H.sleep(200);
  const miscounted = heard.filter((n) => n !== emits).length;
  await H.pool(listeners, 32, async (i) => {
    T.unregisterCallback(handlers[i]);
    await H.track('plugin:event|unlisten', { event: 'flood/' + (i % names), eventId: ids[i] }, { ok: null });
  });
  const before = total;
  await H.pool(names, 8, (n) => H.track('plugin:event|emit', { event: 'flood/' + n }, { ok: null }));
  await H.sleep(300);
  return { distinctIds, delivered, miscounted, afterUnlisten: total - before,
           strays: H.warnings.filter((w) => w.includes('[TARVIK]')).length };
};

// ---- Resources: images, menus of every kind, their children, channels ----
H.resources = async (count) => {
  const callbacksBefore = T.callbacks.size;
  const callsBefore = H.calls.length;
  const channel = () => new A.core.Channel(() => {});
  const rids = [];
  const made = (rec) => { if (rec.ok) rids.push(Array.isArray(rec.value) ? rec.value[0] : rec.value); return rec; };
  await H.pool(count, 16, async (i) => {
    const text = 'Item ' + i;
    switch (i % 8) {
      case 0: made(await H.track('plugin:image|new', { rgba: Array(16).fill(i & 255), width: 2, height: 2 }, { okAny: true })); break;
      case 1: made(await H.track('plugin:menu|new', { kind: 'MenuItem', options: { text, accelerator: 'Ctrl+Shift+K' }, handler: channel() }, { okAny: true })); break;
      case 2: made(await H.track('plugin:menu|new', { kind: 'Check', options: { text, checked: true }, handler: channel() }, { okAny: true })); break;
      case 3: made(await H.track('plugin:menu|new', { kind: 'Icon', options: { text, icon: 'Add' }, handler: channel() }, { okAny: true })); break;
      case 4: made(await H.track('plugin:menu|new', { kind: 'Submenu', options: { text, items: [
        { text: 'a', handler: channel() }, { text: 'b', checked: false, handler: channel() }, { item: 'Separator' }] },
        handler: channel() }, { okAny: true })); break;
      case 5: made(await H.track('plugin:menu|new', { kind: 'Predefined', options: { item: H.pick(['Copy', 'Paste', 'Quit', { About: null }]) }, handler: channel() }, { okAny: true })); break;
      case 6: {
        const rec = made(await H.track('plugin:menu|new', { kind: 'Menu', options: { items: [
          { text: 'x', handler: channel() }, { item: 'Separator' }, { text: 'sub', items: [{ text: 'y' }] }] },
          handler: channel() }, { okAny: true }));
        const children = await H.track('plugin:menu|items', { rid: rec.value[0], kind: 'Menu' }, { okAny: true });
        for (const [rid] of children.value) rids.push(rid);
        break;
      }
      default: made(await H.track('plugin:menu|create_default', {}, { okAny: true }));
    }
  });
  const closedOnce = rids.length;
  await H.pool(rids.length, 16, (i) => H.track('plugin:resources|close', { rid: rids[i] }, { ok: null }));
  // A second close of some of them.
  await H.pool(Math.min(50, rids.length), 8, (i) =>
    H.track('plugin:resources|close', { rid: rids[i] }, { err: 'The resource id ' + rids[i] + ' is invalid.' }));
  // What is registered beyond the tracked calls' own two callbacks each.
  const extra = () => T.callbacks.size - callbacksBefore - (H.calls.length - callsBefore) * 2;
  const callbacksBack = await H.until(() => extra() <= 0, 20000);
  return { closed: closedOnce, callbacksBack, leftover: extra() };
};

// ---- Calls left in flight by a navigation ----
H.inflight = (count) => {
  const channel = () => new A.core.Channel(() => {});
  for (let i = 0; i < count; i++) {
    switch (i % 7) {
      case 0: T.invoke('plugin:window|title').catch(() => {}); break;
      case 1: T.invoke('plugin:event|listen', { event: 'inflight', target: { kind: 'Any' }, handler: T.transformCallback(() => {}) }).catch(() => {}); break;
      case 2: T.invoke('plugin:event|emit', { event: 'inflight', payload: i }).catch(() => {}); break;
      case 3: T.invoke('plugin:menu|new', { kind: 'MenuItem', options: { text: 't' }, handler: channel() }).catch(() => {}); break;
      case 4: window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:window|inner_size', callback: 1, error: 2, payload: {}, __TARVIK_INVOKE_KEY__: window.__key })); break;
      case 5: H.raw('POST', 'plugin%3Awindow%7Cis_focused', keyed(), '{}'); break;
      default: window.ipc.postMessage('{"cmd":');
    }
  }
};
return true;
)JS";

// The result of a page function body, parsed; a null value on failure.
json::value run(Program& p, const std::string& body, Millis timeout = kLong) {
  // eval_json runs body as the body of a page function. When it gives no text, the caller gets
  // null, and null compares unequal to every expected value below, so each check fails instead of
  // reading a missing value.
  auto text = p.harness.eval_json(p.view, body, timeout);
  if (!text) return nullptr;
  boost::system::error_code ec;
  // Parsing with an error code instead of an exception turns a non-JSON answer into a recorded
  // failure, and the rest of the test still runs.
  json::value value = json::parse(*text, ec);
  if (ec) {
    // ADD_FAILURE is non-fatal: the test goes on with null as the value, and its next check on
    // that value fails too.
    ADD_FAILURE() << "not JSON: " << *text;
    return nullptr;
  }
  // Numbers come back as boost JSON integers or doubles, so callers compare with json::value or
  // use to_number instead of comparing raw types.
  return value;
}

// Installs the page's side of the battery and gives it the invoke key (the
// test knows it; a page that does can make well-formed calls by hand).
bool arm(Program& p) {
  // The key is set on window before the library runs. H.track, keyed and H.inflight read
  // window.__key as the key for posted messages and hand-made scheme requests.
  const std::string key(p.builder->invoke_key().text());
  // The library starts with `if (window.H) return true;`, so arming a document twice keeps its
  // existing H and state. A freshly navigated document has no H, so it installs afresh. Either way
  // the body returns true only when it reaches its end or finds H, which is what the comparison
  // checks.
  return run(p, "window.__key = '" + key + "';" + kPageLibrary) == json::value(true);
}

// Every tracked call settled exactly once with the expected answer.
void expect_all_settled(const json::value& summary) {
  // An ASSERT in a void helper returns from the helper only. A null summary from a failed run
  // stops the remaining checks here but not the calling test.
  ASSERT_TRUE(summary.is_object()) << json::serialize(summary);
  const auto& s = summary.as_object();
  // This needs at least one tracked call, so an empty H.calls cannot pass as "all settled".
  // to_number<double> accepts the count whether it was parsed as an integer or a double.
  EXPECT_GT(s.at("calls").to_number<double>(), 0) << json::serialize(summary);
  // Per H.summary, unsettled counts calls where neither callback fired. duplicates counts calls
  // with two or more answers across both callbacks together. wrong counts calls with exactly one
  // answer that fails H.matches against the call's want.
  EXPECT_EQ(s.at("unsettled"), json::value(0)) << json::serialize(summary);
  EXPECT_EQ(s.at("duplicates"), json::value(0)) << json::serialize(summary);
  EXPECT_EQ(s.at("wrong"), json::value(0)) << json::serialize(summary);
}

// The final proof that the host is up: a fresh well-formed call answers.
void expect_host_answers(Program& p) {
  // The payload is a JavaScript object literal, not JSON. The helpers call this after each test's
  // hostile work, so a host that stopped or wedged during that work fails here.
  auto answer = p.call("plugin:path|join", "{paths: ['still', 'here']}");
  ASSERT_TRUE(answer.has_value());
  // The answer is compared as exact text, so the key name, quoting and lack of spaces all have to
  // match.
  EXPECT_EQ(*answer, R"({"ok":"still/here"})");
}

// The result of webview_by_label is dereferenced directly, so a window labelled main has to exist.
// It is the same label the listener registry checks below use.
shell::WebViewId main_webview(Program& p) { return p.builder->app()->webview_by_label("main")->id; }

// This counts the entries in the global resource table for the main webview. A webview with no
// table counts as zero, so "never made anything" and "closed everything" both read 0.
std::size_t resources_held(Program& p) {
  auto table = operations::ResourceTables::global().find_webview(main_webview(p));
  return table ? table->size() : 0;
}

// Resident memory of this process, which hosts the native side, in KiB,
// after handing freed heap pages back.
long resident_kib() {
  // malloc_trim(0) asks glibc to return free heap pages to the system with no extra slack kept.
  // Without it, memory the page's work freed could stay resident and look like a leak.
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // A line such as "VmRSS:   123456 kB" passes the prefix test (rfind at position 0). substr(6)
    // leaves "   123456 kB", and stol skips the leading spaces and stops at the space before "kB",
    // giving 123456.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  // The -1 result when no VmRSS line is found makes the memory test's start > 0 assertion fail,
  // instead of comparing against a bogus zero.
  return -1;
}

// A started program whose page has the battery's script loaded (the
// navigation case loads it again after every navigation).
class HostilePage : public ::testing::Test {
 protected:
  // gtest builds a fresh fixture for each test, so every test starts its own program. start must
  // succeed before arm, because arm evaluates in the page and reads the builder's invoke key.
  void SetUp() override {
    ASSERT_TRUE(p.start());
    // After this the page holds H with its own console.warn and console.error capture. The tests
    // rely on that capture for strays and for posted-message errors.
    ASSERT_TRUE(arm(p));
  }
  // The helpers reach the harness, the view and the builder through this one Program.
  Program p;
};

// wellFormed(12000) cycles through H.table with at most 32 calls in flight, and every fourth call
// is posted with the key instead of going through the page transport. settle waits up to 30 s for
// every call and 200 ms more for any second answer. It then reports, unregisters both callbacks of
// each call, and empties H.calls.
TEST_F(HostilePage, WellFormedCallsSettleExactlyOnceWithTheirAnswers) {
  expect_all_settled(run(p, "await H.wellFormed(12000); return await H.settle();"));
  // Each of the three huge rounds sends four calls at once. They are a 4 MiB string payload, an 8
  // MiB byte payload that must be refused for lacking the event key, a join of 100000 'a' paths
  // expecting them joined by '/', and a posted 1 MiB nested payload.
  expect_all_settled(run(p, "await H.huge(3); return await H.settle();"));
  // strays counts captured console warnings that contain "[TARVIK]". Zero means the page's runtime
  // logged no such warning during either batch.
  EXPECT_EQ(run(p, "return H.summary().strays;"), json::value(0));
  expect_host_answers(p);
}

TEST_F(HostilePage, MalformedSchemeRequestsGetTheirErrorTexts) {
  // malformed(200) runs each light raw case 200 times and each heavy case (deep or large) 3 times,
  // 16 at a time. It returns at most ten mismatches as [what, status, Tarvik-Response, first 200
  // body characters], so "[]" means every answer matched its want.
  EXPECT_EQ(json::serialize(run(p, "return await H.malformed(200);")), "[]");
  // Every random request's Tarvik-Callback, when present, uses only code units 0x41 to 0x7a, which
  // contain no digit. Each POST must therefore get a 500 with one of the parse texts in
  // randomAnswers, and each PUT, DELETE or PATCH a 405.
  EXPECT_EQ(json::serialize(run(p, "return await H.randomRequests(8000);")), "[]");
  expect_host_answers(p);
}

TEST_F(HostilePage, PostedTextsThatAreNoCallsOnlyGiveAConsoleError) {
  // posted(20000) sends the table texts and then 20000 random ones. Odd i sends 'x' plus up to 299
  // random UTF-16 code units, lone surrogates included. Even i sends a well-formed message cut
  // before its last character. About one post in sixteen is followed by a non-text value, which
  // must add no error.
  auto outcome = run(p, "return await H.posted(20000);");
  ASSERT_TRUE(outcome.is_object()) << json::serialize(outcome);
  const auto& o = outcome.as_object();
  // arrived is whether the captured error count reached one per text within 60 s.
  EXPECT_EQ(o.at("arrived"), json::value(true)) << json::serialize(outcome);
  // Equal counts after the extra 200 ms mean exactly one error per text, and none for the non-text
  // posts mixed in.
  EXPECT_EQ(o.at("errors"), o.at("sent")) << json::serialize(outcome);
  // Only the table texts are checked by prefix, matched in posting order against the first
  // captured errors, so this relies on the errors arriving in the order the texts were posted.
  EXPECT_EQ(json::serialize(o.at("wrong")), "[]");
  expect_host_answers(p);
}

TEST_F(HostilePage, CallsWithAWrongInvokeKeyNeverSettle) {
  // Odd i posts a message with the wrong key. Even i sends a scheme request with the wrong key.
  // H.raw turns a failed fetch into a value too, so the request is counted as settled if it gets
  // any response at all, even a failure.
  run(p, "H.wrongKey(200); return null;");
  // Calls made after them are answered, so the dropped ones were handled.
  expect_all_settled(run(p, "await H.wellFormed(500); return await H.settle();"));
  // The extra 300 ms gives any late answer to a dropped call time to be counted before the check.
  spin_for(300ms);
  // Zero of the 200 may have settled: neither callback of the posted ones may fire, and no scheme
  // request may complete.
  EXPECT_EQ(run(p, "return H.droppedSettled();"), json::value(0));
}

TEST_F(HostilePage, ListenEmitAndUnlistenFloodsDeliverExactlyAndLeaveNoRecord) {
  // With these numbers each of the 60 names has 100 listeners. Ten emits per name make 600 emits,
  // and every listener must hear exactly 10, so delivery is complete at 6000 × 10 = 60000 handler
  // runs.
  constexpr int kListeners = 6000;
  constexpr int kNames = 60;
  constexpr int kEmits = 10;
  // Every sixteenth listen also sends a refused listen whose name contains a space, 375 in all,
  // which must be rejected with the name error. Every fifth emit goes through emit_to with target
  // Any instead of emit.
  auto flood = run(p, "return await H.flood(" + std::to_string(kListeners) + ", " +
                          std::to_string(kNames) + ", " + std::to_string(kEmits) + ");");
  ASSERT_TRUE(flood.is_object()) << json::serialize(flood);
  const auto& f = flood.as_object();
  // Each of the 6000 listens must return an event id no other listen received.
  EXPECT_EQ(f.at("distinctIds"), json::value(kListeners));
  EXPECT_EQ(f.at("delivered"), json::value(true));
  EXPECT_EQ(f.at("miscounted"), json::value(0));
  // After every handler is unregistered and every listener unlistened, one more emit per name must
  // run no handler.
  EXPECT_EQ(f.at("afterUnlisten"), json::value(0));
  EXPECT_EQ(f.at("strays"), json::value(0));
  // flood leaves its listens, emits and unlistens in H.calls, so this settle checks all of them
  // and is never empty.
  expect_all_settled(run(p, "return await H.settle();"));
  for (int n = 0; n < kNames; ++n) {
    // An empty record list for label main and a flood name means the unlistens removed every
    // record the listens made on the host side.
    EXPECT_TRUE(
        bridge::ListenerRegistry::global().records("main", "flood/" + std::to_string(n)).empty())
        << n;
  }
  expect_host_answers(p);
}

TEST_F(HostilePage, ThousandsOfResourcesMadeAndClosedLeaveNothingBehind) {
  // The cases cycle through eight kinds: an image, a menu item, a check item, an icon item, a
  // submenu with three children, a predefined item, a menu with children, and the default menu.
  // Each kind hands fresh Channel objects to the host as handlers.
  auto made = run(p, "return await H.resources(4000);");
  ASSERT_TRUE(made.is_object()) << json::serialize(made);
  // The count exceeds 4000 only through the children that menu|items lists for the menus made when
  // i % 8 is 6. Every other case adds at most one id. Each id is closed once expecting null, then
  // the first 50 are closed again expecting the invalid-id error.
  EXPECT_GT(made.as_object().at("closed").to_number<double>(), 4000);
  // Every channel the page handed to a menu has ended with its menu.
  EXPECT_EQ(made.as_object().at("callbacksBack"), json::value(true)) << json::serialize(made);
  expect_all_settled(run(p, "return await H.settle();"));
  // The host table for the main webview must be empty after the closes, including the children
  // listed separately.
  EXPECT_EQ(resources_held(p), 0u);
  expect_host_answers(p);
}

// Resident memory comes back once the page has closed what it made. The
// starting level is taken after warm-up rounds of the same work, so that
// what the engine and the host allocate once (caches, JIT, fonts) does not
// count.
TEST_F(HostilePage, ResidentMemoryComesBackAfterRoundsOfHostileWork) {
  // A round returns true only if posted texts all produced errors, the flood was fully delivered,
  // the resource callbacks came back, and the final settle found no unsettled, duplicate or wrong
  // calls. Any other result stops the test at the assertion.
  const std::string round = R"(
    await H.malformed(10, 1);
    await H.randomRequests(1000);
    const posted = await H.posted(1000);
    await H.wellFormed(1500);
    await H.huge(1);
    const flood = await H.flood(1000, 20, 5);
    const made = await H.resources(800);
    const settled = await H.settle();
    return posted.arrived && flood.delivered && made.callbacksBack &&
           settled.unsettled + settled.duplicates + settled.wrong === 0;)";
  // Two warm-up rounds: after one, the level still varies by tens of
  // megabytes between runs on a loaded machine (what the engine keeps
  // grows over the first rounds); after two it has settled.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(run(p, round), json::value(true)) << "warm-up " << i;
  // A quiet half second before measuring lets the host and engine finish work the last round
  // started.
  spin_for(500ms);
  // Measured after the warm-up rounds, so memory the engine or host keeps after first use is part
  // of the baseline.
  const long start = resident_kib();
  for (int i = 0; i < 2; ++i) ASSERT_EQ(run(p, round), json::value(true)) << "round " << i;
  spin_for(500ms);
  const long end = resident_kib();
  EXPECT_EQ(resources_held(p), 0u);
  // RecordProperty puts both readings into the test's XML report, so they can be compared across
  // runs even when the test passes.
  RecordProperty("resident_kib_start", std::to_string(start));
  RecordProperty("resident_kib_end", std::to_string(end));
  std::printf("resident memory: %ld KiB after the warm-up rounds, %ld KiB after two more\n", start,
              end);
#ifdef ORVEL_SANITIZED_BUILD
  // A sanitizer's quarantine keeps freed memory resident on purpose.
  (void)start;
  (void)end;
#else
  // This catches the -1 that resident_kib gives when no VmRSS line was found.
  ASSERT_GT(start, 0);
  // The bound allows ten percent growth with integer division. For example, a start of 400000 KiB
  // lets the end reach 440000 KiB and no more.
  EXPECT_LE(end, start + start / 10);
#endif
  // Even in a sanitized build, where the size bound is skipped, the host must still answer after
  // four rounds.
  expect_host_answers(p);
}

TEST_F(HostilePage, NavigatingWithCallsInFlightLeavesTheNewDocumentsCallsWhole) {
  // The five ways are picked by round % 5, so each is used twice over ten rounds. Two are started
  // from the native side through WebKitGTK, and three from page script.
  const char* navigations[] = {"location.reload()", "location.href = '/other'", "native reload",
                               "location.href = '/'", "native load"};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // H is already present here: SetUp installed it in round 0, and the previous round's arm did
    // so in later rounds. This call returns true at once without reinstalling.
    ASSERT_TRUE(arm(p));
    const std::string how = navigations[round % 5];
    // A prefix test: a how starting with "native" navigates from the native side after the
    // in-flight calls are sent.
    if (how.rfind("native", 0) == 0) {
      // inflight(400) issues a mix of invokes, listens, emits, menu creations, posted calls, raw
      // scheme requests and cut-off posts. The invokes swallow their rejections, and the
      // navigation below ends the document while many are unanswered.
      ASSERT_EQ(run(p, "H.inflight(400); return true;"), json::value(true));
      if (how == "native reload") {
        webkit_web_view_reload(p.view);
      } else {
        // The same document path as the script navigation to '/other', loaded through the
        // harness's full URL for that path.
        webkit_web_view_load_uri(p.view, p.harness.url("/other").c_str());
      }
    } else {
      // The timer delays are 0, 1 and 2 ms by round % 3. The 400 calls are issued synchronously
      // before the timer can fire, so the navigation lands at different points in their answers.
      ASSERT_EQ(run(p, "H.inflight(400); setTimeout(() => { " + how + "; }, " +
                           std::to_string(round % 3) + "); return true;"),
                json::value(true));
    }
    // The round cannot go on until the harness receives the "ready" report.
    ASSERT_TRUE(p.harness.wait_for_report("ready").has_value());
    // The new document has no H, so this installs the library afresh and sets the key again.
    ASSERT_TRUE(arm(p));
    // 600 table calls in the new document must each be answered exactly once. Answers meant for
    // the old document's calls must not settle or duplicate them.
    expect_all_settled(run(p, "await H.wellFormed(600); return await H.settle();"));
    // A listen of the old document that raced its end left no record.
    EXPECT_TRUE(bridge::ListenerRegistry::global().records("main", "inflight").empty());
  }
  // A final direct call shows the host survived all ten navigations with calls in flight.
  expect_host_answers(p);
}

}  // namespace
}  // namespace orvel::e2e
