// The diagnostics page of the settings: log and wizard, the scanner process, the updates.
import { Button, Row, Section, Switch, backendCommand, openEnvironment, type BackendStatus } from "../../lib";
import { Cpu, Download, Power, RefreshCw, Terminal } from "../../lib/icons";
import { installStepText, publishedText, updateStatusTexts } from "../../state/updates";
import { useStudio, useStudioActions } from "../../state/studioContext";
import type { Updates } from "../../state/useUpdates";

export function processHint(backend: BackendStatus | undefined): string {
  if (backend?.needs_setup) return "Требуется настройка Python";
  if (backend?.managed) return "Управляется Pelmox";
  if (backend?.state === "running") return "Запущен отдельно";
  if (backend?.state === "stopped") return "Остановлен";
  return "Запускается…";
}

export function UpdatesSection({ updates, installed }: { updates: Updates; installed: boolean }) {
  const { version, release, status, error, installing, progress, autoCheck } = updates;
  const checking = status === "checking";
  const published = release ? publishedText(release.published_at) : null;
  return (
    <Section title="Обновления" icon={Download}>
      <Row label={version ? `Pelmox v${version}` : "Pelmox"} hint={updateStatusTexts[status]}>
        <Button type="button" className="key sm" disabled={checking || installing} onClick={() => updates.check()}>
          <RefreshCw size={13} /> Проверить обновления
        </Button>
      </Row>
      <Row label="Проверять обновления при запуске">
        <Switch label="Проверять обновления при запуске" checked={autoCheck} onChange={() => updates.setAutoCheck(!autoCheck)} />
      </Row>
      {release && (
        <>
          <Row label={`Доступна версия ${release.tag}`} hint={published ?? undefined}>
            {installed && (
              <Button type="button" className="key primary sm" disabled={installing || checking} onClick={() => updates.install()}>
                <Download size={13} /> Скачать и установить
              </Button>
            )}
          </Row>
          {typeof release.notes === "string" && release.notes !== "" && (
            <details className="release-notes">
              <summary>Что изменилось</summary>
              <div>{release.notes}</div>
            </details>
          )}
          {installing && (
            <div className="release-progress" role="status">
              <span>{installStepText(progress)}</span>
              {progress ? (
                <progress aria-label="Скачивание обновления" value={progress.downloaded} max={progress.total} />
              ) : (
                <progress aria-label="Скачивание обновления" />
              )}
            </div>
          )}
        </>
      )}
      {error !== null && (
        <p className="error sm" role="alert">
          {error}
        </p>
      )}
    </Section>
  );
}

export function DiagnosticsView() {
  const { backend, updates, busy } = useStudio("backend", "updates", "busy");
  const { onOpenLogs, onRestartOnboarding, task } = useStudioActions();
  const stopped = backend?.state === "stopped";
  return (
    <div className="stack">
      <Section title="Журнал событий" icon={Terminal}>
        <Row label="Журнал сканера" hint="Открывает выдвижную панель журнала внизу окна">
          <button type="button" className="key sm" onClick={onOpenLogs}>
            открыть журнал
          </button>
        </Row>
        <Row label="Мастер настройки" hint="Повторно пройти шаги подключения камеры, Warudo и первого скана">
          <button type="button" className="key sm" onClick={onRestartOnboarding}>
            пройти заново
          </button>
        </Row>
      </Section>
      <Section title="Сканер" icon={Cpu}>
        <Row label="Процесс сканера" hint={processHint(backend)}>
          {stopped ? (
            <Button
              type="button"
              className="key primary sm"
              disabled={busy || Boolean(backend?.needs_setup)}
              onClick={() => void task(() => backendCommand("start"), { blocking: true })}
            >
              <Power size={13} /> Запустить
            </Button>
          ) : (
            <Button
              type="button"
              className="key sm"
              disabled={busy || !backend?.managed}
              onClick={() => void task(() => backendCommand("restart"), "Сканер перезапущен.")}
            >
              <RefreshCw size={13} /> Перезапустить
            </Button>
          )}
        </Row>
        {backend?.installed && !backend.needs_setup && (
          <Row label="Файл .env" hint="Ключи для генерации и параметры сканера">
            <Button type="button" className="key sm" disabled={busy} onClick={() => void task(() => openEnvironment(), { blocking: true })}>
              Открыть .env
            </Button>
          </Row>
        )}
      </Section>
      <UpdatesSection updates={updates} installed={Boolean(backend?.installed)} />
    </div>
  );
}
