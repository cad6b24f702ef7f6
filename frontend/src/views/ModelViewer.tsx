// The 3-D viewer: an item's glTF model in a modal window, turned, zoomed and moved with orbit
// controls. Everything it allocates on the GPU is freed when it closes, including a model
// that arrives after closing, so opening it again and again never piles up drawing contexts.
import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import {
  ACESFilmicToneMapping,
  Box3,
  DirectionalLight,
  HemisphereLight,
  Mesh,
  PCFShadowMap,
  PerspectiveCamera,
  PlaneGeometry,
  PMREMGenerator,
  Scene,
  ShadowMaterial,
  SRGBColorSpace,
  Texture,
  Vector3,
  WebGLRenderer,
  type Material,
  type Object3D,
} from "three";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import { apiGetItemModelGlb, errorText, type ItemId } from "../lib";
import { RotateCcw, RotateCw, X } from "../lib/icons";
import { FOV_DEG, START_CAMERA, fitScale, framing, type Vec3 } from "./modelFraming";
import "./modelViewer.css";
import { useEscapeToClose } from "./useEscapeToClose";

export const VIEWER_START_FAILED = "Не удалось открыть 3D-просмотрщик. Проверьте поддержку WebGL 2.";
export const MODEL_PARSE_FAILED = "Не удалось разобрать 3D-модель.";

export interface ViewerItem {
  id: ItemId;
  name: string;
  hqUpgraded: boolean;
  hqModel: string;
}

/** Frees the geometries, materials and the textures the materials hold, of every mesh under `root`. */
export function disposeObject(root: Object3D): void {
  root.traverse((node) => {
    const mesh = node as Mesh;
    if (!mesh.isMesh) return;
    mesh.geometry?.dispose();
    const materials: Material[] = Array.isArray(mesh.material) ? mesh.material : mesh.material ? [mesh.material] : [];
    for (const material of materials) {
      for (const value of Object.values(material)) {
        if (value instanceof Texture) value.dispose();
      }
      material.dispose();
    }
  });
}

interface Stage {
  camera: PerspectiveCamera;
  controls: OrbitControls;
  home: Vector3;
}

export function ModelViewer({ item, onClose }: { item: ViewerItem; onClose: () => void }) {
  const stageRef = useRef<HTMLDivElement>(null);
  const view = useRef<Stage | null>(null);
  const { id, hqUpgraded, hqModel } = item;
  // Each opening (and each reload for a new HQ model) starts loading, without an error and
  // rotating; what a run reports is kept under its key, so a new run starts from scratch.
  const run = `${id}|${hqUpgraded}|${hqModel}`;
  const [outcome, setOutcome] = useState<{ run: string; error: string | null } | null>(null);
  const [rotation, setRotation] = useState({ run, on: true });
  const loading = outcome?.run !== run;
  const error = loading ? null : outcome.error;
  const autoRotate = rotation.run === run ? rotation.on : true;
  const setAutoRotate = useCallback((on: boolean) => setRotation({ run, on }), [run]);

  useEffect(() => {
    const host = stageRef.current;
    if (!host) return;
    let alive = true;
    let frame = 0;
    let model: Object3D | null = null;
    let scene: Scene | null = null;
    const disposals: Array<() => void> = [];

    const teardown = () => {
      alive = false;
      cancelAnimationFrame(frame);
      view.current = null;
      if (model) {
        scene?.remove(model);
        disposeObject(model);
        model = null;
      }
      for (const dispose of disposals.reverse()) dispose();
      disposals.length = 0;
    };

    // Results are reported from callbacks; a failure while building is reported at once,
    // after the effect, like any other outcome.
    const finish = (failure: string | null) => {
      if (alive) setOutcome({ run, error: failure });
    };

    let renderer: WebGLRenderer;
    let camera: PerspectiveCamera;
    let controls: OrbitControls;
    let ground: Mesh;
    try {
      renderer = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: "high-performance" });
      const built = renderer;
      disposals.push(() => {
        built.domElement.remove();
        built.dispose();
        built.forceContextLoss();
      });
      renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
      renderer.outputColorSpace = SRGBColorSpace;
      renderer.toneMapping = ACESFilmicToneMapping;
      renderer.toneMappingExposure = 1.06;
      renderer.shadowMap.enabled = true;
      // PCF shadows are filtered softly with the light's radius (the separate soft type is gone).
      renderer.shadowMap.type = PCFShadowMap;
      renderer.domElement.className = "mv-canvas";
      host.appendChild(renderer.domElement);

      scene = new Scene();
      const pmrem = new PMREMGenerator(renderer);
      const room = new RoomEnvironment();
      const environment = pmrem.fromScene(room, 0.04);
      room.dispose();
      pmrem.dispose();
      disposals.push(() => environment.dispose());
      scene.environment = environment.texture;

      scene.add(new HemisphereLight(0xffffff, 0xd8d5cc, 0.65));
      const key = new DirectionalLight(0xfffaf2, 1.35);
      key.position.set(2.4, 3.6, 2.8);
      key.castShadow = true;
      key.shadow.mapSize.set(1024, 1024);
      key.shadow.bias = -0.0005;
      key.shadow.radius = 4;
      disposals.push(() => key.dispose());
      scene.add(key);
      const fill = new DirectionalLight(0xeef4ff, 0.55);
      fill.position.set(-2.5, 1.4, -2);
      scene.add(fill);

      const groundGeometry = new PlaneGeometry(5, 5);
      disposals.push(() => groundGeometry.dispose());
      const groundMaterial = new ShadowMaterial({ opacity: 0.14 });
      disposals.push(() => groundMaterial.dispose());
      ground = new Mesh(groundGeometry, groundMaterial);
      ground.rotation.x = -Math.PI / 2;
      ground.position.y = -0.5;
      ground.receiveShadow = true;
      scene.add(ground);

      camera = new PerspectiveCamera(FOV_DEG, 1, 0.02, 100);
      camera.position.set(...START_CAMERA);

      controls = new OrbitControls(camera, renderer.domElement);
      const made = controls;
      disposals.push(() => made.dispose());
      controls.enableDamping = true;
      controls.dampingFactor = 0.07;
      controls.enablePan = true;
      controls.minDistance = 0.65;
      controls.maxDistance = 8;
      controls.autoRotate = true;
      controls.autoRotateSpeed = 1.4;
      const onStart = () => {
        made.autoRotate = false;
        setAutoRotate(false);
      };
      controls.addEventListener("start", onStart);
      disposals.push(() => made.removeEventListener("start", onStart));

      const size = () => {
        const width = Math.max(1, host.clientWidth);
        const height = Math.max(1, host.clientHeight);
        built.setSize(width, height, false);
        camera.aspect = width / height;
        camera.updateProjectionMatrix();
      };
      size();
      const observer = new ResizeObserver(size);
      observer.observe(host);
      disposals.push(() => observer.disconnect());

      view.current = { camera, controls, home: new Vector3(...START_CAMERA) };
      const shown = scene;
      const draw = () => {
        frame = requestAnimationFrame(draw);
        made.update();
        built.render(shown, camera);
      };
      frame = requestAnimationFrame(draw);
    } catch (failure) {
      teardown();
      console.warn("Не удалось запустить 3D-просмотрщик.", failure);
      queueMicrotask(() => setOutcome({ run, error: VIEWER_START_FAILED }));
      return;
    }

    const fail = (text: string) => finish(text);

    const place = (loaded: Object3D) => {
      if (!alive || !scene) {
        disposeObject(loaded);
        return;
      }
      loaded.updateMatrixWorld(true);
      const box = new Box3().setFromObject(loaded);
      const extent = box.getSize(new Vector3());
      const centre = box.getCenter(new Vector3());
      const s = fitScale([extent.x, extent.y, extent.z]);
      loaded.scale.multiplyScalar(s);
      loaded.position.sub(centre.multiplyScalar(s));
      loaded.traverse((node) => {
        if ((node as Mesh).isMesh) {
          node.castShadow = true;
          node.receiveShadow = true;
        }
      });
      loaded.updateMatrixWorld(true);
      box.setFromObject(loaded);
      const f = framing(box.min.toArray() as unknown as Vec3, box.max.toArray() as unknown as Vec3);
      ground.position.y = f.groundY;
      camera.position.set(...f.camera);
      camera.near = f.near;
      camera.far = f.far;
      camera.updateProjectionMatrix();
      controls.target.set(0, 0, 0);
      controls.minDistance = f.minDistance;
      controls.maxDistance = f.maxDistance;
      controls.update();
      if (view.current) view.current.home = new Vector3(...f.camera);
      scene.add(loaded);
      model = loaded;
      finish(null);
    };

    apiGetItemModelGlb(id).then(
      (bytes) => {
        if (!alive) return;
        try {
          new GLTFLoader().parse(
            bytes,
            "",
            (gltf) => place(gltf.scene),
            () => fail(MODEL_PARSE_FAILED),
          );
        } catch (failure) {
          fail(errorText(failure));
        }
      },
      (failure) => fail(errorText(failure)),
    );

    return teardown;
  }, [id, run, setAutoRotate]);

  useEffect(() => {
    if (view.current) view.current.controls.autoRotate = autoRotate;
  }, [autoRotate]);

  useEscapeToClose(onClose);

  const resetView = () => {
    const current = view.current;
    if (!current) return;
    current.camera.position.copy(current.home);
    current.controls.target.set(0, 0, 0);
    current.controls.update();
  };

  return createPortal(
    <div
      className="mv-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="mv-dialog" role="dialog" aria-modal="true" aria-label={`3D-модель: ${item.name}`}>
        <div className="mv-head">
          <span className="mv-id mono mute">P-{id}</span>
          {hqUpgraded && <span className="badge">HQ</span>}
          <b className="mv-name">{item.name}</b>
          <span className="sp" />
          <button
            type="button"
            className="key ghost"
            aria-label="Автовращение"
            title={autoRotate ? "Остановить вращение" : "Автовращение"}
            aria-pressed={autoRotate}
            onClick={() => setAutoRotate(!autoRotate)}
          >
            <RotateCw size={15} aria-hidden="true" />
          </button>
          <button type="button" className="key ghost" aria-label="Сбросить ракурс" title="Сбросить ракурс" onClick={resetView}>
            <RotateCcw size={15} aria-hidden="true" />
          </button>
          <button type="button" className="key ghost" aria-label="Закрыть просмотрщик" title="Закрыть (Esc)" onClick={onClose}>
            <X size={15} aria-hidden="true" />
          </button>
        </div>
        <div className="mv-stage" ref={stageRef}>
          {loading && (
            <div className="mv-overlay">
              <span>Загрузка 3D-модели…</span>
              <span className="indet mv-bar" />
            </div>
          )}
          {!loading && error && (
            <div className="mv-overlay error" role="alert">
              {error}
            </div>
          )}
        </div>
        <div className="mv-foot">ЛКМ — вращать · Колесо — зум · ПКМ — сдвиг</div>
      </div>
    </div>,
    document.body,
  );
}
