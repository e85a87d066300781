// The page around the game: its arguments from the address (?arg=--autoplay&arg=--levels&arg=1),
// its log lines on the console by level, and what the status line says.
(function () {
  var status = document.getElementById('status');
  var args = new URLSearchParams(window.location.search).getAll('arg');
  function line(text) {
    if (text.indexOf('[error]') === 0) console.error(text);
    else if (text.indexOf('[warning]') === 0) console.warn(text);
    else console.log(text);
  }
  window.Module = {
    arguments: args,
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
})();
