// The page around the game: which build it loads, its arguments from the address
// (?arg=--autoplay&arg=--levels&arg=1), its log lines on the console by level, and what the
// status line says. A cross-origin isolated page (its server sent COOP and COEP) loads the
// threaded build when one was built beside this one (builds.js); ?threads=0 asks for the
// single-threaded one anyway.
(function () {
  var status = document.getElementById('status');
  var params = new URLSearchParams(window.location.search);
  var args = params.getAll('arg');
  var builds = window.minivaBuilds || { threads: '' };
  var folder = builds.threads && window.crossOriginIsolated && params.get('threads') !== '0' ? builds.threads : '';
  function line(text) {
    if (text.indexOf('[error]') === 0) console.error(text);
    else if (text.indexOf('[warning]') === 0) console.warn(text);
    else console.log(text);
  }
  window.Module = {
    arguments: args,
    locateFile: function (name) {
      return folder + name;
    },
    canvas: document.getElementById('canvas'),
    print: line,
    printErr: line,
    setStatus: function (text) {
      if (text) status.textContent = text;
    },
    onRuntimeInitialized: function () {
      status.textContent = '';
    },
    // Set by the game when its frame loop ends: its exit code, as the desktop program's.
    minivaExitCode: undefined,
  };
  window.addEventListener('error', function (e) {
    status.textContent = 'The game stopped: ' + e.message;
  });
  var script = document.createElement('script');
  script.src = folder + 'index.js';
  document.body.appendChild(script);
})();
