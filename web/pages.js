// Subject suggestions: while a subject is typed, the index keys from that beginning on fill the
// datalist of the subject field. The form works the same without this script.
(function () {
  "use strict";
  var input = document.getElementById("subject");
  var list = document.getElementById("subject-keys");
  var groupField = document.getElementById("group");
  if (!input || !list || !window.fetch) return;
  var timer = null, asked = "";
  function suggest() {
    var from = input.value.trim();
    var group = groupField ? groupField.value : "";
    var key = group + "\n" + from;
    if (from === "" || key === asked) return;
    asked = key;
    var url = "/api/keys?group=" + encodeURIComponent(group) + "&from=" + encodeURIComponent(from) + "&count=12";
    fetch(url, { headers: { "Accept": "application/json" } })
      .then(function (r) { return r.ok ? r.json() : []; })
      .then(function (keys) {
        if (!Array.isArray(keys) || asked !== key) return;
        while (list.firstChild) list.removeChild(list.firstChild);
        keys.forEach(function (k) {
          if (!k || typeof k.key !== "string") return;
          var option = document.createElement("option");
          option.value = k.key;
          list.appendChild(option);
        });
      })
      .catch(function () {});
  }
  input.addEventListener("input", function () {
    clearTimeout(timer);
    timer = setTimeout(suggest, 200);
  });
})();
