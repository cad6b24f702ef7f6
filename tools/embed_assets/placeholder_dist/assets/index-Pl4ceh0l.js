// Stand-in page used until the front end is built: fills #root so a window shows something.
const root = document.getElementById("root");
root.textContent = "Pelmox";
window.__PELMOX_RECEIVE__ = () => {};
