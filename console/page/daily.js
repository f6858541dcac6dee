// The console's "日常工作" section: the questions and answers of 智能回复 and the questions that
// found none, the clock-time schedules, the friend requests waiting for the operator, and the daily
// backup. Uses console.js's helpers (api, el, $, showBanner); every text is set with textContent.
// Refreshed when the page opens, after each change, with the 刷新 button and every 15 s.
'use strict';

const dailyPost = async (path, body) => {
  try { return await (await api(path, body)).json(); } catch (e) { return null; }  // shown already
};

function dailyButton(text, className, onClick) {
  const button = el('button', text, { type: 'button', class: className });
  button.addEventListener('click', onClick);
  return button;
}

// --- 智能回复 ---

function editAnswer(row) {
  $('answer-id').value = row ? String(row.id) : '';
  $('answer-question').value = row ? row.question : '';
  $('answer-text').value = row ? row.answer : '';
  $('answer-save').textContent = row ? '保存修改' : '添加';
  $('answer-cancel').hidden = !row;
}

function showAnswers(data) {
  if (!data) return;
  $('answers').querySelector('tbody').replaceChildren(...data.answers.map((row) => {
    const tr = el('tr', null, { 'data-id': row.id });
    const actions = el('td');
    actions.append(dailyButton('修改', 'answer-edit', () => editAnswer(row)), ' ',
      dailyButton('删除', 'answer-delete', async () => showAnswers(await dailyPost('/api/answers', { id: row.id, delete: true }))));
    tr.append(el('td', row.question, { 'data-cell': 'question' }), el('td', row.answer, { 'data-cell': 'answer' }), actions);
    return tr;
  }));
  $('unanswered').querySelector('tbody').replaceChildren(...data.unanswered.map((q) => {
    const tr = el('tr');
    const action = el('td');
    action.append(dailyButton('回答', 'unanswered-answer', () => {
      editAnswer(null);
      $('answer-question').value = q.question;
      $('answer-text').focus();
    }));
    tr.append(el('td', q.time), el('td', q.group), el('td', q.question, { 'data-cell': 'question' }), action);
    return tr;
  }));
}

async function saveAnswer() {
  const body = { question: $('answer-question').value, answer: $('answer-text').value };
  if ($('answer-id').value) body.id = Number($('answer-id').value);
  const data = await dailyPost('/api/answers', body);
  if (data) { editAnswer(null); showAnswers(data); }
}

// --- 定时发送 ---

function editSchedule(row) {
  $('schedule-id').value = row ? String(row.id) : '';
  $('schedule-days').value = row ? row.days : '每天';
  $('schedule-time').value = row ? row.time : '';
  $('schedule-groups').value = row ? row.groups.join('\n') : '';
  $('schedule-picture').value = row ? row.picture : '';
  $('schedule-text').value = row ? row.text : '';
  $('schedule-on').checked = row ? row.on : true;
  $('schedule-save').textContent = row ? '保存修改' : '添加';
  $('schedule-cancel').hidden = !row;
}

function showSchedules(data) {
  if (!data) return;
  $('schedules').querySelector('tbody').replaceChildren(...data.schedules.map((row) => {
    const tr = el('tr', null, { 'data-id': row.id });
    const on = el('input', null, { type: 'checkbox', class: 'schedule-on', 'aria-label': '开' });
    on.checked = row.on;
    on.addEventListener('change', async () => showSchedules(await dailyPost('/api/schedules', { ...row, on: on.checked })));
    const onCell = el('td');
    onCell.append(on);
    const actions = el('td');
    actions.append(dailyButton('修改', 'schedule-edit', () => editSchedule(row)), ' ',
      dailyButton('删除', 'schedule-delete', async () => showSchedules(await dailyPost('/api/schedules', { id: row.id, delete: true }))));
    tr.append(onCell, el('td', row.days), el('td', row.time, { 'data-cell': 'time' }),
      el('td', row.groups.length ? row.groups.join('、') : '所有勾选的群'), el('td', row.picture),
      el('td', row.text, { 'data-cell': 'text' }), actions);
    return tr;
  }));
}

async function saveSchedule() {
  const body = {
    days: $('schedule-days').value, time: $('schedule-time').value,
    groups: $('schedule-groups').value.split('\n').map((g) => g.trim()).filter((g) => g),
    picture: $('schedule-picture').value, text: $('schedule-text').value, on: $('schedule-on').checked,
  };
  if ($('schedule-id').value) body.id = Number($('schedule-id').value);
  const data = await dailyPost('/api/schedules', body);
  if (data) { editSchedule(null); showSchedules(data); }
}

// --- 好友申请 ---

function showFriendRequests(data) {
  if (!data) return;
  $('friend-requests').querySelector('tbody').replaceChildren(...data.requests.map((r) => {
    const tr = el('tr', null, { 'data-id': r.id });
    const actions = el('td');
    const answer = (accept) => async () => showFriendRequests(await dailyPost('/api/friend-requests', { id: r.id, accept }));
    actions.append(dailyButton('同意', 'friend-accept', answer(true)), ' ', dailyButton('忽略', 'friend-ignore', answer(false)));
    tr.append(el('td', r.time), el('td', r.name, { 'data-cell': 'name' }), el('td', r.text), actions);
    return tr;
  }));
}

// --- 备份 ---

function showBackup(data) {
  if (!data) return;
  if (document.activeElement !== $('backup-time')) $('backup-time').value = data.time;
  if (document.activeElement !== $('backup-days')) $('backup-days').value = String(data.keepDays);
  $('backup-copies').replaceChildren(...data.copies.map((name) => el('li', name)));
}

async function refreshDaily() {
  const read = async (path) => { try { return await (await api(path)).json(); } catch (e) { return null; } };
  showAnswers(await read('/api/answers'));
  showSchedules(await read('/api/schedules'));
  showFriendRequests(await read('/api/friend-requests'));
  showBackup(await read('/api/backup'));
}

function startDaily() {
  if (!token) return;  // console.js says what to open
  $('answer-save').addEventListener('click', saveAnswer);
  $('answer-cancel').addEventListener('click', () => editAnswer(null));
  $('schedule-save').addEventListener('click', saveSchedule);
  $('schedule-cancel').addEventListener('click', () => editSchedule(null));
  $('backup-save').addEventListener('click', async () => showBackup(await dailyPost('/api/backup',
    { time: $('backup-time').value, keepDays: Number($('backup-days').value) })));
  $('backup-now').addEventListener('click', async () => showBackup(await dailyPost('/api/backup', { now: true })));
  $('daily-refresh').addEventListener('click', refreshDaily);
  refreshDaily();
  setInterval(() => { if (!document.hidden) refreshDaily(); }, 15000);
}

startDaily();
