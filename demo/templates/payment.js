// Shows the order the launcher sent; textContent, so nothing in the address becomes markup.
(function () {
  var table = document.getElementById('order');
  var params = new URLSearchParams(window.location.search);
  table.getAttribute('data-fields').split(',').forEach(function (pair) {
    var parts = pair.split(':');
    var row = table.insertRow();
    row.insertCell().textContent = parts[1];
    var value = params.get(parts[0]);
    row.insertCell().textContent = value === null ? '—' : value;
  });
})();
