// The console's page: shows the robot's state and sends the operator's gestures to the JSON API.
// Every text from the robot is set with textContent (never as markup). The token is read from the
// address once, dropped from it, and kept in this tab's session storage (which only this console's
// origin, port included, can read); every request, the event stream and the pictures included,
// carries it as "Authorization: Bearer". No cookie: cookies are shared with every port of the host.
'use strict';

const ACTION_HEADER = { 'Content-Type': 'application/json', 'X-Qunbot-Console': '1' };

// The window's setting controls, grouped as on its form, with their captions.
const SETTING_GROUPS = [
  ['踢广告', [
    ['编辑框2', '含以下词语秒踢，踢人发送提示'], ['编辑框_违规', '踢人提示'], ['编辑框_字数', '字数限制'],
    ['编辑框_群成员', '成员名'], ['选择框_禁止', '非管理员拉人秒踢'], ['选择框_关键字踢人', '关键字秒踢'],
    ['选择框_链接踢人', '发链接秒踢'], ['选择框_图片踢人', '发图片秒踢'], ['选择框_口令踢人', '命令踢人@昵称踢'],
    ['选择框_双踢', '双踢'], ['选择框_踢人', '防炸群字数踢人'], ['选择框_二维码踢人', '二维码秒踢']]],
  ['警告与名单', [
    ['编辑框_警告次数', '警告次数（0：不警告，立即移除）'], ['编辑框_刷屏条数', '刷屏条数'], ['编辑框_刷屏秒数', '刷屏秒数'],
    ['选择框_黑名单自动踢', '黑名单自动踢'], ['编辑框_白名单', '白名单（每行一个名字）']]],
  ['加好友验证', [
    ['选择框_好友', '自动同意并发送以下消息'], ['编辑框_好友图片', '图片名称'], ['编辑框_好友文字', '消息'],
    ['选择框_智能回复', '智能回复']]],
  ['群定时消息', [
    ['选择框_定时', '定时自动发送以下消息'], ['编辑框_定时', '间隔（分钟）'], ['编辑框_定时图片', '图片名称'],
    ['编辑框_定时文字', '消息']]],
  ['群人数消息', [
    ['选择框_人数', '每进几人自动发送以下消息'], ['编辑框_人数', '人数'], ['编辑框_人数图片', '图片名称'],
    ['编辑框_人数文字', '消息']]],
  ['新人入群消息', [
    ['选择框_新人', '新人入群自动发送以下消息'], ['编辑框_新人图片', '图片名称'], ['编辑框_新人文字', '消息']]],
];

const TOKEN_KEY = 'qunbot-console-token';
const $ = (id) => document.getElementById(id);
let token = null;
let logNext = null;
let settingsBuilt = false;
let shownRemoval = null;  // the newest removal row shown
const scope = () => $('settings-scope').value;  // "" for the common values, else a group's name

function el(tag, text, attributes = {}) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = String(text);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function showBanner(text) {
  const banner = $('banner');
  banner.textContent = text;
  banner.hidden = false;
}

function tokenNeeded() {
  document.querySelector('main').hidden = true;
  $('token-needed').hidden = false;
}

async function api(path, body) {
  const headers = { Authorization: 'Bearer ' + token };
  const init = body === undefined ? { credentials: 'omit', headers }
    : { method: 'POST', credentials: 'omit', headers: { ...ACTION_HEADER, ...headers }, body: JSON.stringify(body) };
  const response = await fetch(path, init);
  if (response.status === 401) {
    tokenNeeded();
    throw new Error('token');
  }
  if (!response.ok) {
    let reason = response.statusText;
    try { reason = (await response.json()).error; } catch (e) { /* not JSON */ }
    showBanner('操作失败：' + reason);
    throw new Error(reason);
  }
  return response;
}
const post = (path, body) => api(path, body).catch(() => {});

// --- one refresh at a time; a request that comes meanwhile runs once more afterwards ---
function coalesced(work) {
  let running = false, again = false;
  return async function run() {
    if (running) { again = true; return; }
    running = true;
    try { await work(); } catch (e) { /* shown already */ }
    running = false;
    if (again) { again = false; run(); }
  };
}

function tickBox(list, row) {
  const box = el('input', null, { type: 'checkbox', class: 'tick', 'aria-label': '勾选' });
  box.checked = row.ticked;
  box.addEventListener('change', () => post('/api/tick', { list, id: row.id, ticked: box.checked }));
  return box;
}

function fillTable(id, list, rows, cells, extra) {
  const body = document.querySelector('#' + id + ' tbody');
  body.replaceChildren(...rows.map((row) => {
    const tr = el('tr', null, { 'data-id': row.id });
    const tick = el('td');
    tick.append(tickBox(list, row));
    tr.append(tick, ...cells.map((name) => el('td', row[name], { 'data-cell': name })));
    if (extra) tr.append(extra(row));
    return tr;
  }));
}

function groupButtons(row) {
  const td = el('td');
  const members = el('button', '成员', { type: 'button', class: 'load-members' });
  members.addEventListener('click', () => post('/api/members', { group: row.id }));
  const chart = el('button', '图表', { type: 'button', class: 'show-chart' });
  chart.addEventListener('click', () => { $('chart-group').value = String(row.id); showChart(); });
  td.append(members, ' ', chart);
  return td;
}

function buildSettings(settings) {
  const byControl = new Map(settings.map((s) => [s.control, s]));
  const container = $('settings');
  for (const [title, controls] of SETTING_GROUPS) {
    const fieldset = el('fieldset');
    fieldset.append(el('legend', title));
    for (const [control, caption] of controls) {
      const setting = byControl.get(control);
      if (!setting) continue;
      const change = (value) => post('/api/setting', scope() ? { control, group: scope(), ...value } : { control, ...value });
      if (setting.kind === 'check') {
        const box = el('input', null, { type: 'checkbox', 'data-control': control });
        box.addEventListener('change', () => change({ on: box.checked }));
        const label = el('label');
        label.append(box, ' ' + caption);
        fieldset.append(label);
      } else {
        const input = setting.kind === 'lines' ? el('textarea', null, { 'data-control': control })
          : el('input', null, { type: 'text', 'data-control': control });
        input.addEventListener('change', () => change({ text: input.value }));
        const label = el('label', caption + '：', { class: 'setting-text' });
        label.append(input);
        fieldset.append(label);
      }
    }
    container.append(fieldset);
  }
  settingsBuilt = true;
}

// The settings of the chosen scope: a group's own values where it has them (shown bold), the
// common ones elsewhere; a setting no group may have of its own is left to the common scope.
function showSettings(state) {
  if (!settingsBuilt) buildSettings(state.settings);
  const group = scope();
  const own = new Map(((state.groupSettings.find((g) => g.group === group) || {}).values || [])
    .map((v) => [v.control, v]));
  $('settings-clear').hidden = !group || own.size === 0;
  for (const common of state.settings) {
    const input = document.querySelector(`[data-control="${CSS.escape(common.control)}"]`);
    if (!input) continue;
    const setting = own.get(common.control) || common;
    input.disabled = Boolean(group) && !common.perGroup;
    input.closest('label').classList.toggle('own', own.has(common.control));
    if (input === document.activeElement) continue;  // never overwrite what is being typed
    if (setting.kind === 'check') input.checked = setting.on;
    else if (input.value !== setting.text.replace(/\r\n/g, '\n')) input.value = setting.text.replace(/\r\n/g, '\n');
  }
}

function showScopes(state) {
  const select = $('settings-scope');
  const chosen = select.value;
  const names = [...new Set([...state.groups.map((g) => g.name), ...state.groupSettings.map((g) => g.group)])];
  select.replaceChildren(el('option', '所有群（共同设置）', { value: '' }), ...names.map((n) => el('option', n, { value: n })));
  select.value = names.includes(chosen) ? chosen : '';
}

function showBlacklist(rows) {
  const body = document.querySelector('#blacklist tbody');
  const checked = new Set([...body.querySelectorAll('input:checked')].map((box) => box.dataset.id));
  body.replaceChildren(...rows.map((row) => {
    const tr = el('tr', null, { 'data-id': row.id });
    const box = el('input', null, { type: 'checkbox', class: 'tick', 'aria-label': '勾选', 'data-id': row.id });
    box.checked = checked.has(String(row.id));
    const tick = el('td');
    tick.append(box);
    tr.append(tick, ...['number', 'group', 'member', 'reason', 'time'].map((name) => el('td', row[name], { 'data-cell': name })));
    return tr;
  }));
}

const refreshRemovals = coalesced(async () => {
  const answer = await (await api('/api/removals?limit=100')).json();
  document.querySelector('#removals tbody').replaceChildren(...answer.removals.map((row) => {
    const tr = el('tr');
    tr.append(...['time', 'group', 'member', 'rule', 'message'].map((name) => el('td', row[name], { 'data-cell': name })));
    return tr;
  }));
});

function showQuestions(questions) {
  $('questions').replaceChildren(...questions.map((q) => {
    const box = el('div', null, { class: 'question', 'data-question': q.id });
    box.append(el('span', q.text));
    for (const [text, yes] of [['是', true], ['否', false]]) {
      const button = el('button', text, { type: 'button' });
      button.addEventListener('click', () => post('/api/answer', { id: q.id, yes }).then(refreshState));
      box.append(button);
    }
    return box;
  }));
}

const refreshState = coalesced(async () => {
  const state = await (await api('/api/state')).json();
  $('caption').textContent = state.caption || 'qunbot 控制台';
  $('status').textContent = state.status;
  $('database-fault').textContent = state.databaseFault;
  $('database-fault').hidden = !state.databaseFault;
  const qr = $('qr');
  qr.hidden = !state.qr.shown;
  $('qr-none').hidden = state.qr.shown;
  if (state.qr.shown && qr.dataset.version !== String(state.qr.version)) {
    qr.dataset.version = String(state.qr.version);
    showPicture(qr, '/api/qr?v=' + state.qr.version).catch(() => {});
  }
  fillTable('groups', 'groups', state.groups, ['number', 'name', 'total', 'sinceLast'], groupButtons);
  fillTable('members', 'members', state.members, ['number', 'nick', 'groupNick', 'inviteCount', 'groupName']);
  fillTable('admins', 'admins', state.admins, ['number', 'groupName', 'nick']);
  showScopes(state);
  showSettings(state);
  showBlacklist(state.blacklist);
  if (shownRemoval !== state.newestRemoval) {
    shownRemoval = state.newestRemoval;
    refreshRemovals();
  }
  $('details').textContent = state.details;
  showQuestions(state.questions);
  if (!$('menu').childElementCount) {
    for (const command of state.menu) {
      const button = el('button', command, { type: 'button', 'data-command': command });
      button.addEventListener('click', () => post('/api/command', { command }));
      $('menu').append(button);
    }
  }
  const select = $('chart-group');
  const chosen = select.value;
  select.replaceChildren(el('option', '所有服务中的群', { value: 'all' }),
    ...state.groups.map((g) => el('option', g.name, { value: String(g.id) })));
  select.value = [...select.options].some((o) => o.value === chosen) ? chosen : 'all';
});

const refreshLog = coalesced(async () => {
  const log = await (await api('/api/log' + (logNext === null ? '' : '?since=' + logNext))).json();
  logNext = log.next;
  if (!log.text) return;
  const box = $('log');
  const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.append(document.createTextNode(log.text.replace(/\r\n/g, '\n')));
  if (box.textContent.length > 400000) box.textContent = box.textContent.slice(-300000);
  if (atEnd) box.scrollTop = box.scrollHeight;
});

// A picture fetched with the token, shown from a blob: address of this page's own making (an <img>
// cannot send the header itself). An SVG shown through <img> runs no script.
async function showPicture(image, path) {
  const blob = await (await api(path)).blob();
  const old = image.src;
  image.src = URL.createObjectURL(blob);
  if (old.startsWith('blob:')) URL.revokeObjectURL(old);
}

async function showChart() {
  const group = $('chart-group').value;
  $('chart-note').textContent = '正在统计…';
  const image = $('chart');
  image.onload = () => { $('chart-note').textContent = ''; image.hidden = false; };
  image.onerror = () => { $('chart-note').textContent = '图表未能生成'; };
  try {
    await showPicture(image, '/api/chart?group=' + encodeURIComponent(group) + '&t=' + Date.now());
  } catch (e) {
    $('chart-note').textContent = '图表未能生成';
  }
}

const EVENT_HANDLERS = {
  state: refreshState,
  qr: refreshState,
  log: refreshLog,
  notice: (data) => showBanner(JSON.parse(data).text),
};

// The event stream (server-sent events read through fetch, so that it carries the token like every
// other request); reconnects after `retry` milliseconds when it ends.
async function listen() {
  let retry = 2000;
  for (;;) {
    try {
      const response = await fetch('/api/events', { credentials: 'omit', headers: { Authorization: 'Bearer ' + token } });
      if (response.status === 401) { tokenNeeded(); return; }
      if (response.ok) {
        refreshState();
        refreshLog();
        const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
        let buffer = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += value;
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            let name = 'message', data = '';
            for (const line of block.split('\n')) {
              if (line.startsWith('event: ')) name = line.slice(7);
              else if (line.startsWith('data: ')) data += line.slice(6);
              else if (line.startsWith('retry: ')) retry = Number(line.slice(7)) || retry;
            }
            if (EVENT_HANDLERS[name]) EVENT_HANDLERS[name](data);
          }
        }
      }
    } catch (e) { /* the robot went away: try again */ }
    await new Promise((resolve) => setTimeout(resolve, retry));
  }
}

async function start() {
  const fromAddress = new URLSearchParams(location.hash.slice(1)).get('token');
  if (fromAddress) {
    history.replaceState(null, '', location.pathname);
    sessionStorage.setItem(TOKEN_KEY, fromAddress);
  }
  token = sessionStorage.getItem(TOKEN_KEY);
  if (!token) { tokenNeeded(); return; }
  try { await api('/api/state'); } catch (e) { return; }  // a wrong token: the page says what to open
  refreshState();
  $('relogin').addEventListener('click', () => post('/api/login', {}));
  $('search').addEventListener('click', () => post('/api/search', { text: $('search-text').value }));
  $('chart-show').addEventListener('click', showChart);
  $('settings-scope').addEventListener('change', refreshState);
  $('settings-clear').addEventListener('click', async () => {
    const state = await (await api('/api/state')).json();
    const own = (state.groupSettings.find((g) => g.group === scope()) || {}).values || [];
    for (const value of own) await post('/api/setting', { control: value.control, group: scope(), clear: true });
  });
  $('blacklist-remove').addEventListener('click', () => {
    const ids = [...document.querySelectorAll('#blacklist tbody input:checked')].map((box) => Number(box.dataset.id));
    if (ids.length) post('/api/blacklist', { remove: ids });
  });
  $('banner').addEventListener('click', () => { $('banner').hidden = true; });
  listen();
}

start();
