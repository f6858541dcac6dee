// Drives the console's page in Debian's Chromium (headless, through playwright-core) as an operator
// would. Started by console_tests (ConsoleWindowTest.ABrowserRunsTheRobotThroughThePage), which
// answers on standard input what only the simulator or the window can do: each request is one line
// "@@ {json}" on standard output, each answer one JSON line back.
//
// Environment: QB_CONSOLE_URL (the console's address with its token), QB_OTHER_URL (a page another
// server on this machine serves, on another port: it shows the cookies it was sent and plants one
// named like the console's old cookie), QB_PLAYWRIGHT (playwright-core's
// index.mjs), QB_PROFILE (a fresh browser profile folder), QB_SCREENSHOTS (optional: a folder for
// console.png, chart.png and console-phone.png, the page on a phone-sized screen).
import readline from 'node:readline';

const { chromium } = await import(process.env.QB_PLAYWRIGHT);
const STEP_MS = 30000;

const answers = [];
const waiting = [];
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const answer = JSON.parse(line);
  if (waiting.length) waiting.shift()(answer); else answers.push(answer);
});
function ask(request) {
  process.stdout.write('@@ ' + JSON.stringify(request) + '\n');
  return new Promise((resolve) => { if (answers.length) resolve(answers.shift()); else waiting.push(resolve); });
}
function check(condition, what) {
  if (!condition) throw new Error('check failed: ' + what);
}
function step(text) { console.log('page: ' + text); }

const context = await chromium.launchPersistentContext(process.env.QB_PROFILE, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 1400 },
  acceptDownloads: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let failed = null;
try {
  const page = context.pages()[0] ?? await context.newPage();
  page.setDefaultTimeout(STEP_MS);
  const problems = [];
  page.on('dialog', (dialog) => { problems.push('a dialog opened: ' + dialog.message()); dialog.dismiss(); });
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push('console: ' + message.text()); });

  const groupRow = (name) => page.locator('#groups tbody tr', { has: page.locator('td[data-cell="name"]', { hasText: name }) });
  const memberRow = (name) => page.locator('#members tbody tr', { has: page.locator('td[data-cell="groupNick"]', { hasText: name }) });
  const answered = (path) => page.waitForResponse((r) => r.url().endsWith(path) && r.request().method() === 'POST');

  step('open the address with the token');
  await page.goto(process.env.QB_CONSOLE_URL);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('已登录'));
  check(!page.url().includes('token'), 'the token is dropped from the address');

  step('log in through the simulator');
  const relogin = answered('/api/login');
  await page.click('#relogin');
  check((await relogin).ok(), 'a new login');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('等待扫码'));
  await page.waitForFunction(() => { const qr = document.getElementById('qr'); return !qr.hidden && qr.complete && qr.naturalWidth > 0; });
  check((await ask({ do: 'scan' })).ok, 'scan');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('已登录'));
  await groupRow('测试群').waitFor();

  step('a page on another port of this machine gets no token and cannot lock the operator out');
  const token = new URL(process.env.QB_CONSOLE_URL).hash.replace('#token=', '');
  await page.goto(process.env.QB_OTHER_URL);  // the operator follows a link there
  await page.goto(process.env.QB_OTHER_URL);  // and again, now with the cookie it planted
  const sent = await page.textContent('#cookies');
  check(sent.includes('planted=1'), 'the other page set its cookies: ' + sent);
  check(!sent.includes(token), 'the other port was sent the token');
  await page.goto(process.env.QB_CONSOLE_URL.replace(/#.*/, ''));  // back, without the token in the address
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('已登录'));
  check(await page.locator('#token-needed').isHidden(), 'the operator is locked out');
  await groupRow('测试群').waitFor();

  step('a group named as markup shows as text');
  const markup = '<img src=x onerror=alert(1)>';
  await page.waitForFunction((name) => [...document.querySelectorAll('#groups td[data-cell="name"]')]
    .some((cell) => cell.textContent === name && cell.children.length === 0), markup);
  check(await page.locator('img[src="x"]').count() === 0, 'no image made of a group name');

  step('turn the keyword rule on and tick the group');
  let done = answered('/api/setting');
  await page.check('[data-control="选择框_关键字踢人"]');
  check((await done).ok(), 'the keyword rule');
  done = answered('/api/tick');
  await groupRow('测试群').locator('input.tick').check();
  check((await done).ok(), 'the tick');
  check((await ask({ do: 'say', from: '@m2', text: '招代理' })).ok, 'a keyword message');
  await page.waitForFunction(() => document.getElementById('log').textContent.includes('【测试群】删除群成员乙成功'));

  step('the removal shows in the removal record and on the blacklist; the page takes it off the list');
  await page.locator('#removals tbody tr', { hasText: '关键字：招代理' }).waitFor();
  const listed = page.locator('#blacklist tbody tr', { hasText: '乙' });
  await listed.locator('input.tick').check();
  done = answered('/api/blacklist');
  await page.click('#blacklist-remove');
  check((await done).ok(), 'off the blacklist');
  await listed.waitFor({ state: 'detached' });

  step('add an admin');
  await groupRow('测试群').locator('button.load-members').click();
  await memberRow('老板').waitFor();
  // The service's emoji markup in a name shows as the emoji it names, as text.
  await page.waitForFunction(() => [...document.querySelectorAll('#members td[data-cell="nick"]')]
    .some((cell) => cell.textContent === '🎉派对'));
  done = answered('/api/tick');
  await memberRow('老板').locator('input.tick').check();
  check((await done).ok(), 'the member tick');
  await page.click('[data-command="增加管理员"]');
  await page.locator('#admins tbody tr', { hasText: '老板' }).waitFor();

  step('change the length limit; the window shows it');
  done = answered('/api/setting');
  await page.fill('[data-control="编辑框_字数"]', '50');
  await page.press('[data-control="编辑框_字数"]', 'Tab');
  check((await done).ok(), 'the length limit');
  const shown = await ask({ do: 'window-text', control: '编辑框_字数', text: '50' });
  check(shown.ok, 'the window shows 50, not ' + shown.shown);

  step('a group of its own: the length limit of 测试群 only');
  await page.selectOption('#settings-scope', '测试群');
  await page.waitForFunction(() => document.querySelector('[data-control="编辑框_好友文字"]').disabled);  // no group value
  check(await page.inputValue('[data-control="编辑框_字数"]') === '50', 'the common value shows until the group has its own');
  done = answered('/api/setting');
  await page.fill('[data-control="编辑框_字数"]', '30');
  await page.press('[data-control="编辑框_字数"]', 'Tab');
  check((await done).ok(), 'the group value');
  const own = await ask({ do: 'group-setting', group: '测试群', control: '编辑框_字数' });
  check(own.own === '30' && own.common === '50', 'the group has 30, the others 50: ' + JSON.stringify(own));
  await page.waitForFunction(() => document.querySelector('[data-control="编辑框_字数"]').closest('label').classList.contains('own'));
  await page.selectOption('#settings-scope', '');
  await page.waitForFunction(() => !document.querySelector('[data-control="编辑框_好友文字"]').disabled);
  check(await page.inputValue('[data-control="编辑框_字数"]') === '50', 'the common value again');

  step('a change in the window shows in the page');
  check((await ask({ do: 'window-box', control: '选择框_链接踢人', on: true })).ok, 'the window');
  await page.waitForFunction(() => document.querySelector('[data-control="选择框_链接踢人"]').checked);

  step('open the chart');
  check((await ask({ do: 'invite' })).ok, 'an invitation');
  await page.waitForFunction(() => document.getElementById('log').textContent.includes('老板邀请新人加入了群聊'));
  await groupRow('测试群').locator('button.show-chart').click();
  await page.waitForFunction(() => { const chart = document.getElementById('chart'); return !chart.hidden && chart.naturalWidth === 760; });
  const svg = await page.evaluate(async () => (await fetch('/api/chart?group=' + document.getElementById('chart-group').value,
    { headers: { Authorization: 'Bearer ' + sessionStorage.getItem('qunbot-console-token') } })).text());
  check(svg.includes('【测试群】') && svg.includes('1. 老板</text>'), 'the chart names the group and its inviter');

  step('daily work: an answer added in the page is answered in the group');
  done = answered('/api/setting');
  await page.uncheck('[data-control="选择框_关键字踢人"]');  // the keyword rule takes every message
  check((await done).ok(), 'the keyword rule off');
  done = answered('/api/setting');
  await page.check('[data-control="选择框_智能回复"]');
  check((await done).ok(), 'smart reply on');
  await page.fill('#answer-question', '*价格*');
  await page.fill('#answer-text', '九块九');
  done = answered('/api/answers');
  await page.click('#answer-save');
  check((await done).ok(), 'the answer is added');
  await page.locator('#answers tbody tr', { hasText: '九块九' }).waitFor();
  const replied = await ask({ do: 'ask', from: '@m1', text: '价格多少', answer: '九块九' });
  check(replied.ok, 'the group got the answer: ' + JSON.stringify(replied));

  step('daily work: a schedule with a bad time is refused, a good one listed');
  await page.fill('#schedule-days', '工作日');
  await page.fill('#schedule-time', '25:00');
  await page.fill('#schedule-text', '早安 {群名}');
  done = answered('/api/schedules');
  await page.click('#schedule-save');
  check((await done).status() === 400, 'a bad time is refused');
  await page.waitForFunction(() => document.getElementById('banner').textContent.includes('时间“25:00”不对'));
  // The browser reports the refused request on its console: expected here, and only here.
  for (let i = problems.length - 1; i >= 0; i--) if (problems[i].includes('status of 400')) problems.splice(i, 1);
  await page.fill('#schedule-time', '9:00');
  done = answered('/api/schedules');
  await page.click('#schedule-save');
  check((await done).ok(), 'a good schedule');
  await page.locator('#schedules tbody tr', { hasText: '09:00' }).waitFor();

  step('daily work: a friend request accepted by hand gets the greeting');
  check((await ask({ do: 'friend-request', name: '<b>陌生人</b>' })).ok, 'a friend request is kept');
  await page.click('#daily-refresh');
  const request = page.locator('#friend-requests tbody tr', { hasText: '<b>陌生人</b>' });
  await request.waitFor();
  done = answered('/api/friend-requests');
  await request.locator('button.friend-accept').click();
  check((await done).ok(), 'accepted');
  check((await ask({ do: 'greeted' })).ok, 'the greeting was sent');
  await request.waitFor({ state: 'detached' });

  step('the statistics chart and a download of the group\'s invitations');
  await page.waitForFunction(() => [...document.querySelectorAll('#statistics-group option')].some((o) => o.textContent === '测试群'));
  await page.selectOption('#statistics-group', { label: '测试群' });
  await page.click('#statistics-show');
  await page.waitForFunction(() => { const chart = document.getElementById('statistics-chart'); return !chart.hidden && chart.naturalWidth === 760; });
  const downloading = page.waitForEvent('download');
  await page.click('#export-start');
  const download = await downloading;
  check(download.suggestedFilename().startsWith('邀请记录-测试群-') && download.suggestedFilename().endsWith('.csv'),
    'the file is named for the group: ' + download.suggestedFilename());
  const csv = (await import('node:fs')).readFileSync(await download.path(), 'utf8');
  check(csv.startsWith('\uFEFF邀请人,被邀请人,微信群,日期\r\n老板,新人,测试群,'), 'the invitations as CSV: ' + csv);
  await page.waitForFunction(() => document.getElementById('export-note').textContent.startsWith('已导出'));

  if (process.env.QB_SCREENSHOTS) {
    await page.screenshot({ path: process.env.QB_SCREENSHOTS + '/console.png', fullPage: true });
    await page.locator('#chart').screenshot({ path: process.env.QB_SCREENSHOTS + '/chart.png' });
    // The same page on a phone-sized screen, from its top.
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => {
      window.scrollTo(0, 0);
      for (const element of document.querySelectorAll('*')) element.scrollLeft = 0;  // tables scrolled by the steps
    });
    await page.screenshot({ path: process.env.QB_SCREENSHOTS + '/console-phone.png' });
  }
  check(problems.length === 0, problems.join('; '));
  step('all steps passed');
} catch (error) {
  failed = error;
  console.log('page: FAILED: ' + error.message);
} finally {
  await context.close();
}
process.exit(failed ? 1 : 0);
