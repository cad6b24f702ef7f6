// The 3-D viewer's scene: renderer, room environment, lights, shadow-catching ground, camera and
// orbit controls, and the glTF model placed in it. Everything three.js lives here, so the page
// loads this module (and three.js with it) only when a viewer opens; the dialog around it is
// ModelViewer.tsx.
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
import { errorText } from "../../../lib";
import { FOV_DEG, START_CAMERA, fitScale, framing, type Vec3 } from "./modelFraming";

export const MODEL_PARSE_FAILED = "Не удалось разобрать 3D-модель.";

/**
 * Frees a texture on the GPU and the decoded picture behind it. The glTF loader decodes a
 * model's pictures into image bitmaps, whose pixels stay allocated until they are closed (the
 * garbage collector does not see them), so each opening would leave its model's pictures behind.
 */
function disposeTexture(texture: Texture): void {
  texture.dispose();
  const picture: unknown = texture.image;
  if (typeof ImageBitmap !== "undefined" && picture instanceof ImageBitmap) picture.close();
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
        if (value instanceof Texture) disposeTexture(value);
      }
      material.dispose();
    }
  });
}

/** A running scene in its host element. */
export interface ModelStage {
  /**
   * Parses a glTF binary and places the model, framed, in the scene. Resolves with null once it
   * shows, or with the failure's text; after `dispose` the model is freed on arrival instead.
   */
  show(bytes: ArrayBuffer): Promise<string | null>;
  setAutoRotate(on: boolean): void;
  /** Back to the home position: the start, or the framed position once a model has loaded. */
  resetView(): void;
  /** Stops drawing and frees everything the scene holds on the GPU, its canvas included. */
  dispose(): void;
}

/**
 * Builds the scene into `host` and starts drawing. `onUserTurn` is called when the user starts
 * moving the camera (auto-rotation stops then). Throws when the drawing context cannot be made;
 * whatever was built by then is freed first.
 */
export function createModelStage(host: HTMLElement, autoRotate: boolean, onUserTurn: () => void): ModelStage {
  let alive = true;
  let frame = 0;
  let model: Object3D | null = null;
  const disposals: Array<() => void> = [];

  const dispose = () => {
    alive = false;
    cancelAnimationFrame(frame);
    if (model) {
      scene.remove(model);
      disposeObject(model);
      model = null;
    }
    for (const release of disposals.reverse()) release();
    disposals.length = 0;
  };

  const scene = new Scene();
  let renderer: WebGLRenderer;
  let camera: PerspectiveCamera;
  let controls: OrbitControls;
  let ground: Mesh;
  const home = new Vector3(...START_CAMERA);
  try {
    renderer = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: "high-performance" });
    const built = renderer;
    disposals.push(() => {
      const canvas = built.domElement;
      canvas.remove();
      built.dispose();
      // A lost context keeps its drawing buffers (several MiB at the stage's size, multisampled)
      // until the canvas is collected, and the collector, blind to that memory, puts it off for
      // many openings: shrink them while the context still acts on a resize, then lose it.
      canvas.width = 1;
      canvas.height = 1;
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
    controls.autoRotate = autoRotate;
    controls.autoRotateSpeed = 1.4;
    const onStart = () => {
      made.autoRotate = false;
      onUserTurn();
    };
    controls.addEventListener("start", onStart);
    disposals.push(() => made.removeEventListener("start", onStart));

    const shownCamera = camera;
    const size = () => {
      const width = Math.max(1, host.clientWidth);
      const height = Math.max(1, host.clientHeight);
      built.setSize(width, height, false);
      shownCamera.aspect = width / height;
      shownCamera.updateProjectionMatrix();
    };
    size();
    const observer = new ResizeObserver(size);
    observer.observe(host);
    disposals.push(() => observer.disconnect());

    const draw = () => {
      frame = requestAnimationFrame(draw);
      made.update();
      built.render(scene, shownCamera);
    };
    frame = requestAnimationFrame(draw);
  } catch (failure) {
    dispose();
    throw failure;
  }

  const place = (loaded: Object3D) => {
    if (!alive) {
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
    home.set(...f.camera);
    scene.add(loaded);
    model = loaded;
  };

  return {
    show: (bytes) =>
      new Promise((resolve) => {
        try {
          new GLTFLoader().parse(
            bytes,
            "",
            (gltf) => {
              place(gltf.scene);
              resolve(null);
            },
            () => resolve(MODEL_PARSE_FAILED),
          );
        } catch (failure) {
          resolve(errorText(failure));
        }
      }),
    setAutoRotate: (on) => {
      controls.autoRotate = on;
    },
    resetView: () => {
      camera.position.copy(home);
      controls.target.set(0, 0, 0);
      controls.update();
    },
    dispose,
  };
}
