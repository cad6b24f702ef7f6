// The donations page's account block (DonationAlerts sign-in, the Pelmox Cloud key and
// balance, the invite code) and its list of the last donations. Donor texts are text only.
import { useState } from "react";
import { Button, Row, Section, postAction, record } from "../../lib";
import { Gift, LogOut, RefreshCw } from "../../lib/icons";
import type { RunTask } from "../../state/taskRunner";
import { balanceHint, balanceLabel, keyHintText, safeAuthUrl, fieldText } from "./donations";

export function DonationAccount({ da, busy, task }: { da: Record<string, unknown>; busy: boolean; task: RunTask }) {
  const [invite, setInvite] = useState("");
  const signIn = () => void task(() => postAction("/preview/da/login", { invite_code: "" }), { blocking: false });
  const signOut = () => void task(() => postAction("/preview/da/logout"), "Вы вышли из аккаунта DonationAlerts.");
  const refreshBalance = () => void task(() => postAction("/preview/da/refresh-balance"), { blocking: false, success: "Баланс обновлён." });
  const redeem = () => {
    const code = invite.trim();
    void task(() => postAction("/preview/da/redeem", { code }), "Инвайт-код активирован!").then((ok) => {
      if (ok) setInvite("");
    });
  };

  const account = record(da.account);
  const loggedIn = da.logged_in === true && account !== null;
  const pending = da.login_pending === true;
  const authUrl = pending ? safeAuthUrl(da.auth_url) : null;
  const loginError = fieldText(da.login_error);
  const wsError = fieldText(da.ws_error);

  return (
    <Section title="DonationAlerts и аккаунт Pelmox" icon={Gift}>
      {!loggedIn || !account ? (
        <div className="da-connect">
          <Row label="Подключить DonationAlerts" hint="Выдача 3D-предметов в руку за донаты и персональный ключ Pelmox Cloud">
            <Button type="button" className="key primary sm" disabled={busy} onClick={signIn}>
              {pending ? "Отменить и повторить вход" : "Войти через DonationAlerts"}
            </Button>
          </Row>
        </div>
      ) : (
        <>
          <Row
            label={fieldText(account.username) || "DonationAlerts"}
            hint={wsError ? <span className="error">{wsError}</span> : keyHintText(account)}
          >
            {(da.reauth_required === true || pending) && (
              <Button type="button" className="key sm" disabled={busy} onClick={signIn}>
                {pending ? "Отменить и повторить вход" : "Войти снова"}
              </Button>
            )}
            <Button type="button" className="key ghost sm" disabled={busy} onClick={signOut}>
              <LogOut size={13} /> Выйти
            </Button>
          </Row>
          <Row label={balanceLabel(account)} hint={balanceHint(account)}>
            <Button type="button" className="key ghost sm" disabled={busy} onClick={refreshBalance}>
              <RefreshCw size={13} /> Обновить
            </Button>
          </Row>
          <Row label="Инвайт-код" hint="Добавляет баланс на облачную генерацию и Didezev Uredu">
            <input
              className="select-box da-input"
              type="text"
              aria-label="Инвайт-код"
              value={invite}
              onChange={(event) => setInvite(event.currentTarget.value)}
            />
            <Button type="button" className="key sm" disabled={busy || invite.trim() === ""} onClick={redeem}>
              Активировать
            </Button>
          </Row>
        </>
      )}
      {authUrl && (
        <div className="da-auth">
          <p className="note">
            Если браузер не открылся,{" "}
            <a href={authUrl} target="_blank" rel="noopener noreferrer">
              откройте ссылку
            </a>{" "}
            или скопируйте её.
          </p>
          <input
            className="select-box da-input da-auth-url"
            type="text"
            readOnly
            aria-label="Ссылка для входа в DonationAlerts"
            value={authUrl}
            onFocus={(event) => event.currentTarget.select()}
          />
        </div>
      )}
      {loginError && (
        <p className="error sm" role="alert">
          {loginError}
        </p>
      )}
    </Section>
  );
}

export function RecentDonations({ events }: { events: unknown }) {
  const recent = Array.isArray(events) ? events : [];
  if (recent.length === 0) return null;
  return (
      <Section title="Последние донаты" bare>
        <ul className="da-recent">
          {recent.map((entry, index) => {
            const event = record(entry) ?? {};
            const message = fieldText(event.message);
            return (
              <li key={index} className="da-event">
                <span className="mono mute">{fieldText(event.ts)}</span>
                <span>
                  <b>{fieldText(event.sender)}</b> · {fieldText(event.amount)} {fieldText(event.currency)}
                </span>
                {message && <span className="da-message">«{message}»</span>}
                <span className="mute">{fieldText(event.outcome)}</span>
              </li>
            );
          })}
        </ul>
      </Section>
  );
}
