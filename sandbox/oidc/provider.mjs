// The organisation's sign-in server in the sandbox: oidc-provider, an
// OpenID-certified authorization server, set up as the realm "MORNA" the tool
// signs in to. Started by sandbox/oidc/ctl; HTTPS on 127.0.0.1 with the
// sandbox certificate.
//
//   node provider.mjs --state DIR --cert PEM --key PEM --account JSON [--port N]
//
// DIR receives provider.json ({"keycloakDomain", "issuer", "port"}) once it
// serves, and operator.json (the test user's name and password, mode 0600).
// JSON is the service account's {"username", "password"} (the confidential
// client of the client-credentials grant).
//
// Control requests of the sandbox (not part of any real server), with the
// bearer secret from DIR/control.json:
//   POST /sandbox/rotate-keys   sign with a new key from now on; the old one
//                               stays published until the next rotation
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import querystring from 'node:querystring';

import Provider from 'oidc-provider';

const REALM = 'MORNA';
const REALM_PATH = `/auth/realms/${REALM}`;
const MOUNT = `${REALM_PATH}/protocol/openid-connect`;
const INTERACTION = `${REALM_PATH}/login-actions`;
// The built-in client of the tool and the local ports it tries in order.
const CLIENT_ID = 'rud-apps-ferroxctl';
const CLIENT_PORTS = [58632, 31007, 29101, 26682, 14264, 50197, 19130, 42768, 20230, 52254];
// A second application of the realm: its ID tokens are not meant for the tool.
const OTHER_CLIENT_ID = 'rud-apps-other';
// The organisation's services as one resource server, and the "aud" their
// access tokens carry (as in a Keycloak realm).
const API_RESOURCE = 'urn:morna:services';
const API_AUDIENCE = 'account';

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0 || i + 1 >= process.argv.length) {
    if (fallback !== undefined) return fallback;
    console.error(`provider: missing --${name}`);
    process.exit(2);
  }
  return process.argv[i + 1];
}

const stateDir = option('state');
const account = JSON.parse(fs.readFileSync(option('account'), 'utf8'));
const tls = { cert: fs.readFileSync(option('cert')), key: fs.readFileSync(option('key')) };
const wantedPort = Number(option('port', '0'));
const ttl = {
  access: Number(option('access-ttl', '300')),
  refresh: Number(option('refresh-ttl', '1800')),
};

function secret(bytes = 24) {
  return crypto.randomBytes(bytes).toString('base64url');
}

function writePrivate(file, value) {
  const tmp = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(tmp, `${JSON.stringify(value, null, 2)}\n`, { mode: 0o600 });
  fs.renameSync(tmp, file);
}

function signingKey() {
  const { privateKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
  return { ...privateKey.export({ format: 'jwk' }), kid: secret(9), alg: 'RS256', use: 'sig' };
}

// The test user a test signs in as through the login form.
const operator = {
  username: 'sandbox.operator',
  password: secret(),
  sub: '5b0c9f4e-6d0a-4f55-9b51-0c3f3f3e9a11',
  claims: { preferred_username: 'sandbox.operator', email: 'sandbox.operator@morna.example',
            email_verified: true, name: 'Sandbox Operator' },
};

let keys = [signingKey()];
let provider;
let issuer;

function configuration() {
  return {
    clients: [
      {
        client_id: CLIENT_ID,
        application_type: 'native',
        token_endpoint_auth_method: 'none',
        redirect_uris: CLIENT_PORTS.map((p) => `http://localhost:${p}/callback`),
        response_types: ['id_token token', 'code'],
        grant_types: ['implicit', 'authorization_code', 'refresh_token'],
      },
      {
        client_id: OTHER_CLIENT_ID,
        application_type: 'native',
        token_endpoint_auth_method: 'none',
        redirect_uris: CLIENT_PORTS.map((p) => `http://localhost:${p}/callback`),
        response_types: ['id_token token', 'code'],
        grant_types: ['implicit', 'authorization_code'],
      },
      {
        client_id: account.username,
        client_secret: account.password,
        token_endpoint_auth_method: 'client_secret_basic',
        response_types: [],
        redirect_uris: [],
        grant_types: ['client_credentials'],
      },
    ],
    // The tool's built-in client uses the implicit flow: enable it next to
    // the code flow.
    responseTypes: ['code', 'id_token token', 'id_token', 'none'],
    routes: { authorization: '/auth', token: '/token', jwks: '/certs' },
    jwks: { keys },
    cookies: { keys: [secret()] },
    pkce: { required: () => true, methods: ['S256'] },
    claims: {
      openid: ['sub'],
      profile: ['preferred_username', 'name'],
      email: ['email', 'email_verified'],
    },
    // A Keycloak realm puts the user's profile into the ID token.
    conformIdTokenClaims: false,
    scopes: ['openid', 'profile', 'email', 'offline_access'],
    async findAccount(ctx, id) {
      if (id === operator.sub)
        return { accountId: id, claims: async () => ({ sub: id, ...operator.claims }) };
      if (id.startsWith('service-account-'))
        return { accountId: id, claims: async () => ({ sub: id }) };
      return undefined;
    },
    // The organisation's own applications are first-party: no consent screen,
    // and every code flow sign-in gets a refresh token (offline_access or not).
    async loadExistingGrant(ctx) {
      const { client, session, params } = ctx.oidc;
      const existing = ctx.oidc.result?.consent?.grantId || session.grantIdFor(client.clientId);
      const grant = existing
        ? await ctx.oidc.provider.Grant.find(existing)
        : new ctx.oidc.provider.Grant({ clientId: client.clientId, accountId: session.accountId });
      grant.addOIDCScope(String(params.scope || 'openid'));
      grant.addResourceScope(API_RESOURCE, 'openid');
      await grant.save();
      return grant;
    },
    async issueRefreshToken(ctx, client) {
      return client.grantTypeAllowed('refresh_token');
    },
    features: {
      devInteractions: { enabled: false },
      clientCredentials: { enabled: true },
      // Access tokens are JWTs for the organisation's services, as a
      // Keycloak realm's are.
      resourceIndicators: {
        enabled: true,
        defaultResource: () => API_RESOURCE,
        useGrantedResource: () => true,
        getResourceServerInfo: () => ({
          scope: 'openid',
          audience: API_AUDIENCE,
          accessTokenTTL: ttl.access,
          accessTokenFormat: 'jwt',
          jwt: { sign: { alg: 'RS256' } },
        }),
      },
    },
    interactions: { url: (ctx, interaction) => `${INTERACTION}/${interaction.uid}` },
    ttl: {
      AccessToken: ttl.access,
      IdToken: ttl.access,
      RefreshToken: ttl.refresh,
      AuthorizationCode: 60,
      Interaction: 600,
      Session: 3600,
      Grant: 3600,
      ClientCredentials: ttl.access,
    },
    renderError(ctx, out) {
      ctx.type = 'html';
      ctx.body = `<!DOCTYPE html><title>Error</title><h1>${escapeHtml(out.error)}</h1>` +
        `<p id="error">${escapeHtml(out.error_description || '')}</p>`;
    },
  };
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function newProvider() {
  const p = new Provider(issuer, configuration());
  p.proxy = false;
  return p;
}

function loginPage(uid, failed) {
  return `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in to MORNA</title></head>
<body>
<h1>Sign in to MORNA</h1>
${failed ? '<p id="error">Invalid username or password.</p>' : ''}
<form id="login" method="post" action="${INTERACTION}/${uid}/login">
<label>Username <input id="username" name="username" autocomplete="username"></label>
<label>Password <input id="password" name="password" type="password" autocomplete="current-password"></label>
<button id="kc-login" type="submit">Sign In</button>
</form>
</body></html>`;
}

function readBody(req, limit = 64 * 1024) {
  return new Promise((resolve, reject) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => {
      body += chunk;
      if (body.length > limit) reject(new Error('body too large'));
    });
    req.on('end', () => resolve(body));
    req.on('error', reject);
  });
}

function answer(res, status, type, body) {
  res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
  res.end(body);
}

// The provider's own interaction step: a login form for the test user, then
// consent, which the first-party client never has to give by hand.
async function interaction(req, res, rest) {
  const [uid, action] = rest.split('/');
  const details = await provider.interactionDetails(req, res);
  if (details.uid !== uid) return answer(res, 400, 'text/plain', 'unknown interaction');
  if (details.prompt.name === 'login') {
    if (req.method === 'GET' && !action) return answer(res, 200, 'text/html', loginPage(uid, false));
    if (req.method === 'POST' && action === 'login') {
      const form = querystring.parse(await readBody(req));
      if (form.username !== operator.username || form.password !== operator.password)
        return answer(res, 200, 'text/html', loginPage(uid, true));
      return provider.interactionFinished(req, res, { login: { accountId: operator.sub } },
                                          { mergeWithLastSubmission: false });
    }
  }
  if (details.prompt.name === 'consent') {
    const grant = details.grantId
      ? await provider.Grant.find(details.grantId)
      : new provider.Grant({ accountId: details.session.accountId, clientId: details.params.client_id });
    grant.addOIDCScope(String(details.params.scope || 'openid'));
    grant.addResourceScope(API_RESOURCE, 'openid');
    const grantId = await grant.save();
    return provider.interactionFinished(req, res, { consent: { grantId } },
                                        { mergeWithLastSubmission: true });
  }
  return answer(res, 400, 'text/plain', `unexpected interaction ${details.prompt.name}`);
}

const control = { secret: secret() };

async function sandboxControl(req, res, rest) {
  if (req.headers.authorization !== `Bearer ${control.secret}`)
    return answer(res, 401, 'text/plain', 'unauthorized');
  if (req.method === 'POST' && rest === 'rotate-keys') {
    keys = [signingKey(), keys[0]];
    provider = newProvider();
    return answer(res, 200, 'application/json', JSON.stringify({ kid: keys[0].kid }));
  }
  return answer(res, 404, 'text/plain', 'not found');
}

async function handle(req, res) {
  const url = req.url;
  try {
    if (url.startsWith(`${MOUNT}/`)) {
      // Mounted below the realm's path, as a Keycloak realm's endpoints are.
      req.originalUrl = url;
      req.url = url.substring(MOUNT.length);
      return provider.callback()(req, res);
    }
    if (url.startsWith(`${INTERACTION}/`))
      return await interaction(req, res, url.substring(INTERACTION.length + 1).split('?')[0]);
    if (url.startsWith('/sandbox/'))
      return await sandboxControl(req, res, url.substring('/sandbox/'.length));
    return answer(res, 404, 'text/plain', 'not found');
  } catch (err) {
    console.error(`provider: ${req.method} ${url}: ${err.stack || err}`);
    if (!res.headersSent) answer(res, 500, 'text/plain', 'internal error');
    else res.end();
  }
}

const server = https.createServer(tls, (req, res) => {
  res.on('finish', () => console.error(`provider: ${req.method} ${(req.originalUrl || req.url).split('?')[0]} ${res.statusCode}`));
  handle(req, res);
});
server.listen(wantedPort, '127.0.0.1', () => {
  const { port } = server.address();
  const keycloakDomain = `https://127.0.0.1:${port}`;
  issuer = `${keycloakDomain}${REALM_PATH}`;
  provider = newProvider();
  fs.mkdirSync(stateDir, { recursive: true, mode: 0o700 });
  writePrivate(path.join(stateDir, 'operator.json'),
               { username: operator.username, password: operator.password, sub: operator.sub });
  writePrivate(path.join(stateDir, 'control.json'), control);
  writePrivate(path.join(stateDir, 'provider.json'), { keycloakDomain, issuer, port });
  console.error(`provider: serving ${issuer}`);
});
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => server.close(() => process.exit(0)));
