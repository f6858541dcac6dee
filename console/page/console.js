// The console's page: shows the robot's state and sends the operator's gestures to the JSON API.
// Every text from the robot is set with textContent (never as markup); the token from the address
// is traded once for a cookie and then dropped from the address.
'use strict';

const ACTION_HEADER = { 'Content-Type': 'application/json', 'X-Qunbot-Console': '1' };

// The window's setting controls, grouped as on its form, with their captions.
const SETTING_GROUPS = [
  ['踢广告', [
    ['编辑框2', '含以下词语秒踢，踢人发送提示'], ['编辑框_违规', '踢人提示'], ['编辑框_字数', '字数限制'],
    ['编辑框_群成员', '成员名'], ['选择框_禁止', '非管理员拉人秒踢'], ['选择框_关键字踢人', '关键字秒踢'],
    ['选择框_链接踢人', '发链接秒踢'], ['选择框_图片踢人', '发图片秒踢'], ['选择框_口令踢人', '命令踢人@昵称踢'],
    ['选择框_双踢', '双踢'], ['选择框_踢人', '防炸群字数踢人'], ['选择框_二维码踢人', '二维码秒踢']]],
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

const $ = (id) => document.getElementById(id);
let logNext = null;
let settingsBuilt = false;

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

async function api(path, body, headers = {}) {
  const init = body === undefined ? { credentials: 'same-origin' }
    : { method: 'POST', credentials: 'same-origin', headers: { ...ACTION_HEADER, ...headers }, body: JSON.stringify(body) };
  const response = await fetch(path, init);
  if (response.status === 401) {
    document.querySelector('main').hidden = true;
    $('token-needed').hidden = false;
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
      if (setting.kind === 'check') {
        const box = el('input', null, { type: 'checkbox', 'data-control': control });
        box.addEventListener('change', () => post('/api/setting', { control, on: box.checked }));
        const label = el('label');
        label.append(box, ' ' + caption);
        fieldset.append(label);
      } else {
        const input = setting.kind === 'lines' ? el('textarea', null, { 'data-control': control })
          : el('input', null, { type: 'text', 'data-control': control });
        input.addEventListener('change', () => post('/api/setting', { control, text: input.value }));
        const label = el('label', caption + '：', { class: 'setting-text' });
        label.append(input);
        fieldset.append(label);
      }
    }
    container.append(fieldset);
  }
  settingsBuilt = true;
}

function showSettings(settings) {
  if (!settingsBuilt) buildSettings(settings);
  for (const setting of settings) {
    const input = document.querySelector(`[data-control="${CSS.escape(setting.control)}"]`);
    if (!input || input === document.activeElement) continue;  // never overwrite what is being typed
    if (setting.kind === 'check') input.checked = setting.on;
    else if (input.value !== setting.text.replace(/\r\n/g, '\n')) input.value = setting.text.replace(/\r\n/g, '\n');
  }
}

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
    qr.src = '/api/qr?v=' + state.qr.version;
  }
  fillTable('groups', 'groups', state.groups, ['number', 'name', 'total', 'sinceLast'], groupButtons);
  fillTable('members', 'members', state.members, ['number', 'nick', 'groupNick', 'inviteCount', 'groupName']);
  fillTable('admins', 'admins', state.admins, ['number', 'groupName', 'nick']);
  showSettings(state.settings);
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

async function showChart() {
  const group = $('chart-group').value;
  $('chart-note').textContent = '正在统计…';
  const image = $('chart');
  image.onload = () => { $('chart-note').textContent = ''; image.hidden = false; };
  image.onerror = () => { $('chart-note').textContent = '图表未能生成'; };
  image.src = '/api/chart?group=' + encodeURIComponent(group) + '&t=' + Date.now();
}

function listen() {
  const events = new EventSource('/api/events');
  events.addEventListener('open', () => { refreshState(); refreshLog(); });
  events.addEventListener('state', refreshState);
  events.addEventListener('qr', refreshState);
  events.addEventListener('log', refreshLog);
  events.addEventListener('notice', (event) => showBanner(JSON.parse(event.data).text));
}

async function start() {
  const token = new URLSearchParams(location.hash.slice(1)).get('token');
  if (token) {
    history.replaceState(null, '', location.pathname);
    try { await api('/api/session', {}, { Authorization: 'Bearer ' + token }); } catch (e) { return; }
  }
  try { await api('/api/state'); } catch (e) { return; }  // no token: the page says what to open
  refreshState();
  $('relogin').addEventListener('click', () => post('/api/login', {}));
  $('search').addEventListener('click', () => post('/api/search', { text: $('search-text').value }));
  $('chart-show').addEventListener('click', showChart);
  $('banner').addEventListener('click', () => { $('banner').hidden = true; });
  listen();
}

start();
