// The viewfinder's card while the scanner gives no state: stopped (with a start button) or
// still starting.
import { Button } from "../../lib";
import { Power } from "../../lib/icons";
import { useStudio, useStudioActions } from "../../state/studioContext";

export function ScannerWaitCard() {
  const { stopped, busy } = useStudio("stopped", "busy");
  const { onStartScanner } = useStudioActions();
  return (
    <div className="vf-card card">
      {stopped ? (
        <>
          <h2>Сканер остановлен</h2>
          <p className="note">Запустите сканер, чтобы настроить зону и проверить кадр.</p>
          <Button type="button" className="key primary" disabled={busy} onClick={onStartScanner}>
            <Power size={14} aria-hidden="true" /> Запустить сканер
          </Button>
        </>
      ) : (
        <>
          <h2>Запуск сканера…</h2>
          <p className="note">Ожидаем готовность сканера и камеры.</p>
        </>
      )}
    </div>
  );
}
