#include "publisher/admin_html.hpp"

namespace topbins::publisher {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string html_page(std::string_view title, std::string_view user, std::string_view csrf,
                      std::string_view body) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" +
      html_escape(title) +
      " - TopBins publisher</title>"
      "<link rel=\"stylesheet\" href=\"/admin/static/admin.css\">"
      "<script src=\"/admin/static/chart.min.js\" defer></script>"
      "<script src=\"/admin/static/admin.js\" defer></script></head><body>"
      "<header><span class=\"brand\">TopBins publisher</span>";
  if (!user.empty()) {
    page +=
        "<nav><a href=\"/admin/\">Overview</a><a href=\"/admin/requests\">Requests</a>"
        "<a href=\"/admin/boards\">Boards</a></nav>"
        "<form method=\"post\" action=\"/admin/logout\" class=\"logout\">"
        "<input type=\"hidden\" name=\"csrf\" value=\"" +
        html_escape(csrf) + "\"><span class=\"user\">" + html_escape(user) +
        "</span><button type=\"submit\">Log out</button></form>";
  }
  page += "</header><main>";
  page += body;
  page += "</main></body></html>\n";
  return page;
}

// Draws every <canvas data-chart="..."> with Chart.js from the JSON in its attribute; the pages
// carry no script of their own (the Content-Security-Policy allows none).
const char* admin_script() {
  return R"JS("use strict";
document.addEventListener("DOMContentLoaded", function () {
  if (typeof Chart === "undefined") return;
  var palette = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728"];
  document.querySelectorAll("canvas[data-chart]").forEach(function (canvas) {
    var plan = JSON.parse(canvas.dataset.chart);
    var datasets = plan.series.map(function (s, i) {
      var colour = palette[i % palette.length];
      return { label: s.label, data: s.values, borderColor: colour, backgroundColor: colour,
               yAxisID: s.axis || "y", tension: 0.2, pointRadius: 2 };
    });
    var scales = { y: { beginAtZero: true, position: "left" } };
    if (plan.series.some(function (s) { return s.axis === "rate"; }))
      scales.rate = { beginAtZero: true, position: "right", grid: { drawOnChartArea: false },
                      ticks: { callback: function (v) { return v + " %"; } } };
    canvas.chart = new Chart(canvas, {
      type: plan.type,
      data: { labels: plan.labels, datasets: datasets },
      options: { animation: false, responsive: true, maintainAspectRatio: false,
                 indexAxis: plan.horizontal ? "y" : "x", scales: scales,
                 plugins: { legend: { display: plan.series.length > 1 } } }
    });
    canvas.dataset.drawn = "1";
  });
});
)JS";
}

const char* admin_style() {
  return R"CSS(*{box-sizing:border-box}
body{margin:0;font:15px/1.4 "DejaVu Sans",sans-serif;color:#1b1f24;background:#f3f5f7}
header{display:flex;flex-wrap:wrap;align-items:center;gap:.5em 1.5em;padding:.6em 1em;background:#10361f;color:#fff}
header a{color:#ffe17a;text-decoration:none;margin-right:1em}
.brand{font-weight:bold}
.logout{margin-left:auto;display:flex;align-items:center;gap:.6em}
main{max-width:1100px;margin:0 auto;padding:1em}
section{background:#fff;border:1px solid #d6dbe0;border-radius:6px;padding:1em;margin:0 0 1.2em}
h1{font-size:1.4em;margin:.2em 0 .6em}
h2{font-size:1.15em;margin:0 0 .4em}
.id{color:#5b6570;font-family:"DejaVu Sans Mono",monospace;font-size:.9em;word-break:break-all}
.chart{position:relative;height:260px;margin:.6em 0}
.table{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-size:.9em}
th,td{border-bottom:1px solid #e3e7eb;padding:.25em .5em;text-align:right;white-space:nowrap}
th:first-child,td:first-child,td.text,th.text,td.name,th.name{text-align:left}
td.text{white-space:normal;word-break:break-word;min-width:7em}
form.edit label{display:block;margin:.5em 0}
form.edit input[type=text],form.edit input[type=number],form.edit input[type=password]{width:100%;max-width:28em;padding:.35em;font:inherit}
button{font:inherit;padding:.35em 1em;cursor:pointer}
.note{background:#e8f5e9;border:1px solid #9ccc9f;padding:.6em;border-radius:4px}
.error{background:#fdecea;border:1px solid #e6a29c;padding:.6em;border-radius:4px}
.pictures{display:flex;flex-wrap:wrap;gap:1.5em}
.pictures img{max-width:100%;height:auto;border:1px solid #d6dbe0;background:#fafafa}
.login{max-width:24em;margin:3em auto}
form.day{display:flex;flex-wrap:wrap;align-items:center;gap:.5em}
form.day input{font:inherit;padding:.3em}
form.row{display:flex;flex-wrap:wrap;gap:.4em;margin:0}
form.row input[type=text]{flex:1;min-width:9em;padding:.25em;font:inherit}
form.row button{padding:.25em .8em}
tr.hidden td{background:#fff6dc}
@media (max-width:600px){main{padding:.5em}.chart{height:200px}header{font-size:.9em}}
@media (max-width:600px){table.board thead{display:none}
table.board tr{display:flex;flex-wrap:wrap;align-items:baseline;gap:.2em .8em;padding:.5em .3em;border-bottom:1px solid #e3e7eb}
table.board td{border:0;padding:0;white-space:normal;text-align:left;min-width:0}
table.board td[data-label]::before{content:attr(data-label) " ";color:#5b6570}
table.board td:last-child{flex-basis:100%}}
)CSS";
}

}  // namespace topbins::publisher
