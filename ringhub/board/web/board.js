// The board's page: one WebSocket to ringhub, fed with JSON messages; nothing is polled. A lost
// connection is said at the top and tried again, a little less often each time.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  let retryMs = 1000;
  let lastRing = null;
  let calmDown = null;
  // How long the newest call stays marked as ringing.
  const RINGING_MS = 60000;

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function dialLink(number, cls) {
    const a = el("a", cls, number || "번호 없음");
    const digits = (number || "").replace(/[^0-9+]/g, "");
    if (digits) a.href = "tel:" + digits;
    return a;
  }

  function setConnected(on, text) {
    const c = $("conn");
    c.className = "conn " + (on ? "on" : "off");
    c.textContent = text;
  }

  function notice(text) {
    const n = $("notice");
    n.textContent = text || "";
    n.hidden = !text;
  }

  function showList(id, calls) {
    const list = $(id);
    list.replaceChildren();
    for (const call of calls) {
      const li = el("li");
      li.appendChild(el("span", "time", (call.time || "").slice(11, 16)));
      const top = el("div");
      top.appendChild(dialLink(call.number, "number"));
      if (call.kind && call.kind !== "수신") top.appendChild(el("span", "kind", call.kind));
      li.appendChild(top);
      const who = [call.name, call.role, call.office].filter((t) => t && t.trim()).join(" · ");
      li.appendChild(el("div", "name", who));
      list.appendChild(li);
    }
    $(id + "-empty").hidden = calls.length > 0;
    $(id + "-count").textContent = calls.length ? "(" + calls.length + ")" : "";
  }

  function showRing(ring) {
    lastRing = ring;
    $("ring-empty").hidden = true;
    $("ring-call").hidden = false;
    $("ring").classList.add("ringing");
    $("ring-title").textContent = "걸려온 전화";
    clearTimeout(calmDown);
    calmDown = setTimeout(() => {
      $("ring").classList.remove("ringing");
      $("ring-title").textContent = "마지막 전화";
    }, RINGING_MS);
    const a = $("ring-number");
    a.textContent = ring.number;
    if (ring.dial) a.href = "tel:" + ring.dial;
    $("ring-name").textContent = ring.lookup ? "조회 중…" : "";
    $("ring-role").textContent = "";
    $("ring-office").textContent = "";
    $("ring-time").textContent = ring.time;
    const where = [];
    if (ring.line) where.push(ring.line + "번 회선");
    if (ring.channel) where.push("채널 " + ring.channel);
    if (ring.trunk) where.push("수신 " + ring.trunk);
    $("ring-line").textContent = where.join(" · ") || "회선 정보 없음";
  }

  function showRecord(rec) {
    if (!lastRing || lastRing.number !== rec.number) return;
    $("ring-name").textContent = rec.name || "미확인";
    $("ring-role").textContent = rec.role || "";
    $("ring-office").textContent = rec.office || "";
  }

  function showState(state) {
    const device = $("device");
    device.querySelector(".text").textContent = state.device.text || "-";
    device.querySelector(".dot").style.background = state.device.colour;
    const body = $("lines").querySelector("tbody");
    body.replaceChildren();
    for (const line of state.lines) {
      const tr = el("tr");
      tr.appendChild(el("td", "", "LG U+ " + line.no));
      tr.appendChild(el("td", "", line.telno || "-"));
      const st = el("td", "", line.state || "-");
      st.style.color = line.colour;
      tr.appendChild(st);
      body.appendChild(tr);
    }
    $("lines").hidden = state.lines.length === 0;
    const clients = $("clients");
    clients.replaceChildren();
    for (const c of state.clients) {
      const li = el("li");
      li.appendChild(el("span", "", c.ip + (c.kind === "LOCAL" ? " (이 PC)" : "")));
      li.appendChild(el("span", "since", c.since));
      clients.appendChild(li);
    }
    $("clients-empty").hidden = state.clients.length > 0;
    $("clients-count").textContent = state.clients.length ? "(" + state.clients.length + ")" : "";
  }

  function connect() {
    const ws = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws");
    let refused = null;
    ws.onopen = () => {
      retryMs = 1000;
      setConnected(true, "연결됨");
      notice("");
    };
    ws.onmessage = (event) => {
      let m;
      try { m = JSON.parse(event.data); } catch (e) { return; }
      switch (m.t) {
        case "state": showState(m); break;
        case "ring": showRing(m); break;
        case "record": showRecord(m); break;
        case "history": showList("calls", m.calls); showList("missed", m.missed); break;
        case "login": refused = "login"; break;
        case "full": refused = "full"; break;
      }
    };
    ws.onclose = () => {
      if (refused === "login") {
        // The session ended (a new access key was made): the server shows the key form.
        location.reload();
        return;
      }
      if (refused === "full") {
        setConnected(false, "접속 대기");
        notice("지금 이 호출판을 보는 화면이 너무 많습니다. 잠시 후 다시 연결합니다.");
        setTimeout(connect, 30000);
        return;
      }
      setConnected(false, "연결 끊김");
      notice("ringhub와의 연결이 끊어졌습니다. 다시 연결하는 중입니다…");
      setTimeout(connect, retryMs);
      retryMs = Math.min(retryMs * 2, 10000);
    };
  }

  connect();
})();
