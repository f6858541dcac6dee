// The console's statistics and exports: the statistics chart of a group (or of every served
// group) and the downloads of /api/export. It uses the page's api() and showPicture() from
// console.js, which is loaded first; every text is set with textContent.
'use strict';

// The group choice follows the invitation chart's list, which the page keeps up to date.
function statisticsGroups() {
  const select = document.getElementById('statistics-group');
  const chosen = select.value;
  const options = [...document.getElementById('chart-group').options].map((o) => new Option(o.textContent, o.value));
  select.replaceChildren(...options);
  select.value = [...select.options].some((o) => o.value === chosen) ? chosen : 'all';
}

async function showStatistics() {
  const note = document.getElementById('statistics-note');
  const image = document.getElementById('statistics-chart');
  const group = document.getElementById('statistics-group').value;
  note.textContent = '正在统计…';
  image.onload = () => { note.textContent = ''; image.hidden = false; };
  image.onerror = () => { note.textContent = '统计图未能生成'; };
  try {
    await showPicture(image, '/api/statistics-chart?group=' + encodeURIComponent(group) + '&t=' + Date.now());
  } catch (e) {
    note.textContent = '统计图未能生成';
  }
}

// The file's name from Content-Disposition (its UTF-8 form first).
function downloadName(response, fallback) {
  const disposition = response.headers.get('Content-Disposition') || '';
  const encoded = /filename\*=UTF-8''([^;]+)/.exec(disposition);
  if (encoded) { try { return decodeURIComponent(encoded[1]); } catch (e) { /* the plain name */ } }
  const plain = /filename="([^"]+)"/.exec(disposition);
  return plain ? plain[1] : fallback;
}

async function startExport() {
  const note = document.getElementById('export-note');
  const params = new URLSearchParams({
    what: document.getElementById('export-what').value,
    format: document.getElementById('export-format').value,
    group: document.getElementById('statistics-group').value,
  });
  for (const end of ['from', 'to']) {
    const day = document.getElementById('export-' + end).value;
    if (day) params.set(end, day);
  }
  note.textContent = '正在导出…';
  try {
    const response = await api('/api/export?' + params.toString());
    const blob = await response.blob();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = downloadName(response, 'export.' + params.get('format'));
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    note.textContent = '已导出 ' + link.download;
  } catch (e) {
    note.textContent = '导出失败：' + e.message;
  }
}

document.addEventListener('DOMContentLoaded', () => {
  new MutationObserver(statisticsGroups).observe(document.getElementById('chart-group'), { childList: true });
  document.getElementById('statistics-show').addEventListener('click', showStatistics);
  document.getElementById('export-start').addEventListener('click', startExport);
});
